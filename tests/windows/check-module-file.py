#!/usr/bin/python3
"""Reads a built Windows module file back: machine and kind, exported entry points, imported
DLLs (Windows' own only: the compiler's runtime and the codecs are linked in statically) and the
version resource, which must be the module's only one.

    check-module-file.py vst3 BUNDLE VERSION      (the Velloran.vst3 folder)
    check-module-file.py vst2 MODULE VERSION      (Velloran.dll)

VERSION is the project's version, three numbers.
"""

import os
import sys

import pefile

EXPECTED_EXPORTS = {
    "vst3": {"GetPluginFactory", "InitDll", "ExitDll"},
    "vst2": {"VSTPluginMain"},
}

EXPECTED_STRINGS = {
    "CompanyName": "Tollvane",
    "FileDescription": "Velloran",
    "ProductName": "Velloran",
}


def file_version_words(version):
    """The fixed file version of a three-number version as its two 32-bit words: the three
    numbers and a zero, each in 16 bits."""
    major, minor, patch = (int(n) for n in version.split("."))
    return (major << 16) | minor, patch << 16


assert file_version_words("4.1.1") == (0x00040001, 0x00010000)

# DLLs that come with every Windows installation.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "d2d1.dll",
    "d3d11.dll", "dwmapi.dll", "dwrite.dll", "dxgi.dll", "gdi32.dll", "imm32.dll", "iphlpapi.dll",
    "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "opengl32.dll", "rpcrt4.dll",
    "setupapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "uxtheme.dll", "version.dll",
    "winhttp.dll", "wininet.dll", "winmm.dll", "ws2_32.dll", "wsock32.dll",
}

failures = []
passes = 0


def check(condition, what):
    global passes
    if condition:
        passes += 1
    else:
        failures.append(what)
        print("FAILED: " + what)


def text(value):
    return value.decode("utf-8") if isinstance(value, bytes) else value


def main():
    kind, path, version = sys.argv[1], sys.argv[2], sys.argv[3]
    expected_strings = dict(EXPECTED_STRINGS, FileVersion=version, ProductVersion=version)

    if kind == "vst3":
        check(os.path.basename(path.rstrip("/")) == "Velloran.vst3", "the bundle is named Velloran.vst3")
        path = os.path.join(path, "Contents", "x86_64-win", "Velloran.vst3")
    else:
        check(os.path.basename(path) == "Velloran.dll", "the module is named Velloran.dll")

    check(os.path.isfile(path), "module file at " + path)
    if not os.path.isfile(path):
        return

    pe = pefile.PE(path)

    check(pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"], "x64 machine type")
    check(pe.is_dll(), "a DLL")

    exports = {text(symbol.name) for symbol in getattr(pe, "DIRECTORY_ENTRY_EXPORT").symbols}
    check(exports == EXPECTED_EXPORTS[kind], "exports %s, found %s" % (sorted(EXPECTED_EXPORTS[kind]), sorted(exports)))

    imports = {text(entry.dll).lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    foreign = sorted(imports - SYSTEM_DLLS)
    check(not foreign, "imports only Windows' own DLLs, also imports %s" % foreign)

    # One version resource, in one language.
    version_entries = [entry for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries
                       if entry.id == pefile.RESOURCE_TYPE["RT_VERSION"]]
    check(len(version_entries) == 1, "one version resource type")
    resources = [language for name in version_entries[0].directory.entries for language in name.directory.entries] \
        if version_entries else []
    check(len(resources) == 1, "exactly one version resource, found %d" % len(resources))

    fixed = getattr(pe, "VS_FIXEDFILEINFO", [])
    check(len(fixed) == 1, "one fixed file information block")
    if fixed:
        info = fixed[0]
        check((info.FileVersionMS, info.FileVersionLS) == file_version_words(version),
              "file version %s.0, found %08X %08X" % (version, info.FileVersionMS, info.FileVersionLS))
        check(info.ProductVersionMS == 0 and info.ProductVersionLS == 0, "product version 0.0.0.0")
        check(info.FileFlags == 0, "no file flags")
        check(info.FileOS == 0 and info.FileType == 0 and info.FileSubtype == 0, "file OS, type and subtype 0")

    tables = []
    translations = []
    for file_info in getattr(pe, "FileInfo", []):
        for block in file_info:
            for table in getattr(block, "StringTable", []):
                tables.append((text(table.LangID), {text(k): text(v) for k, v in table.entries.items()}))
            for var in getattr(block, "Var", []):
                translations.append({text(k): text(v) for k, v in var.entry.items()})

    check(len(tables) == 1, "one string table, found %d" % len(tables))
    if tables:
        language, strings = tables[0]
        check(language.upper() == "040904E4", "string table for 0x0409 and code page 1252, found " + language)
        for key, value in expected_strings.items():
            check(strings.get(key) == value, "%s is %r, found %r" % (key, value, strings.get(key)))
        check(strings.get("LegalCopyright", "").startswith("Copyright"), "LegalCopyright holds a copyright line")
        check(set(strings) == set(expected_strings) | {"LegalCopyright"}, "no other strings, found %s" % sorted(strings))

    check(translations == [{"Translation": "0x0409 0x04e4"}], "translation 0x0409/1252, found %s" % translations)


if __name__ == "__main__":
    main()
    print("%d passed, %d failed" % (passes, len(failures)))
    sys.exit(1 if failures else 0)
