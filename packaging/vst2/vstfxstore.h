// VST2 program and bank chunk structures, as stored in .fxp/.fxb files and in the state that
// VST2 hosts save with a project. The VST3 wrapper reads a bank chunk ("CcnK" ... "FBCh") when a
// host hands the VST3 module state that it saved from the VST2 module.
//
// The wrapper includes this file inside its own namespace, so it must not include anything.
// Every integer is 32 bits and stored big-endian in the files; the readers convert.

#pragma once

struct fxProgram
{
    int chunkMagic;     // 'CcnK'
    int byteSize;       // size of this chunk, not counting chunkMagic and byteSize
    int fxMagic;        // 'FxCk' (parameters) or 'FPCh' (opaque chunk)
    int version;
    int fxID;           // the plug-in's unique ID
    int fxVersion;      // the plug-in's version
    int numParams;
    char prgName[28];

    union
    {
        float params[1];

        struct
        {
            int size;
            char chunk[1];
        } data;
    } content;
};

struct fxBank
{
    int chunkMagic;     // 'CcnK'
    int byteSize;       // size of this chunk, not counting chunkMagic and byteSize
    int fxMagic;        // 'FxBk' (programs) or 'FBCh' (opaque chunk)
    int version;
    int fxID;           // the plug-in's unique ID
    int fxVersion;      // the plug-in's version
    int numPrograms;
    int currentProgram; // version 2 and later
    char future[124];

    union
    {
        fxProgram programs[1];

        struct
        {
            int size;
            char chunk[1];
        } data;     // the opaque chunk starts 160 bytes into the bank
    } content;
};
