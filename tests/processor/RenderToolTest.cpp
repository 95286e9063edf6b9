/*
 * Runs the renderer named by VELLORAN_RENDER_PATH as a child process and judges it from outside,
 * by its exit code, its printed text and the files it leaves. The fixture gives each test a new
 * temporary folder, where the inputs are written and the results are read back as audio or
 * compared byte for byte. Most runs go through runRenderer, which returns once the output has
 * ended; the sampler chunk test starts the program through a shell instead, to limit its memory.
 * One test also drives a processor inside this process and expects the same samples from both.
 */
#include "HostileXml.h"
#include "RenderHarness.h"
#include "VelloranAudioProcessor.h"
#include "VelloranVersion.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{

struct RunResult
{
    // Stays -1 when the process could not be started. That also counts as non-zero in the tests
    // that expect failure, so it is their check of the message that tells a refusal from a
    // renderer that never ran: the output is then empty.
    int exitCode = -1;
    // Standard output and standard error together, since both are asked for at the start; a test
    // that expects no output therefore covers both.
    juce::String output;
};

// Takes the arguments as separate strings, so one with spaces, such as "No Such Crowd", reaches
// the renderer whole. The call blocks until the program closes its output, then waits up to a
// minute for it to end.
RunResult runRenderer (const juce::StringArray& args)
{
    juce::StringArray command { VELLORAN_RENDER_PATH };
    command.addArray (args);

    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};

    RunResult result;
    // The output is read to its end before the wait. A listing of 496 parameters could fill the
    // pipe, and a child blocked on a full pipe would never finish if the wait came first.
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    // Asked for after the wait, because a process that is still running has no exit code to give.
    result.exitCode = (int) process.getExitCode();
    return result;
}

class RenderTool : public ::testing::Test
{
protected:
    // This picks an unused name but creates nothing; SetUp makes the folder. GoogleTest constructs
    // the fixture anew for each test, so tests do not see each other's files.
    juce::File folder = juce::File::createTempFile ("velloran-render-test");

    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    // Builds the full path without touching the disk, so it serves equally for files that must not
    // exist, such as missing.wav.
    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    /** A tone, a different one in each channel; bits 32 is float. */
    juce::File writeWav (const char* name, int channels, double rate, int length, int bits = 24)
    {
        const auto file = folder.getChildFile (name);
        // A length of 0 still gets a buffer of one sample; the writer below is told the real
        // length, so the file would hold no frames.
        juce::AudioBuffer<float> buffer (channels, juce::jmax (1, length));

        // The tone is fixed in radians per frame, so its pitch follows the sample rate: 0.07 is
        // about 535 Hz at 48000 Hz, and the second channel runs 1.5 times as fast. Swapped or
        // duplicated channels would therefore show. The peak of 0.3 keeps integer formats from
        // clipping.
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < length; ++i)
                buffer.setSample (channel, i, 0.3f * std::sin (0.07f * (float) i * (1.0f + 0.5f * (float) channel)));

        juce::WavAudioFormat wav;
        // An output stream on an existing file appends to it, so the old file has to go first. The
        // tests that write in.wav again for each case depend on this.
        file.deleteFile();
        auto stream = file.createOutputStream();
        // The writer takes over the stream and completes the file's header when it is destroyed,
        // as this function returns. Callers can read the file straight away.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), rate, (unsigned) channels, bits, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, length);
        return file;
    }

    // Returns null for a stream the WAV format cannot read; the last argument has the stream
    // deleted in that case. Otherwise the reader owns it and keeps the file open for as long as it
    // lives.
    static std::unique_ptr<juce::AudioFormatReader> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
    }

    /** Every sample of a file, as floats. */
    static juce::AudioBuffer<float> readAll (const juce::File& file)
    {
        auto reader = readWav (file);

        // An unreadable file becomes an empty buffer, which the callers' checks of channel and
        // sample counts then report.
        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        audio.clear();
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }
};

TEST_F (RenderTool, BadRequestsFailWithOneLineAndWriteNothing)
{
    // A valid input for the rows whose fault lies elsewhere, so that the expected message can come
    // from that fault alone. The quad file is sound audio with too many channels, and the program
    // file stops in the middle of an attribute.
    writeWav ("in.wav", 2, 44100.0, 4410);
    writeWav ("quad.wav", 4, 44100.0, 100);
    folder.getChildFile ("broken.pgm").replaceWithText ("<VELLORAN_4.0 currentName=");

    struct Case { juce::StringArray args; const char* message; };
    // The messages are fragments, matched anywhere in the output. Some rows depend on the files
    // above: 48000 contradicts in.wav because that was written at 44100 Hz.
    const std::vector<Case> cases = {
        { { path ("missing.wav"), path ("out.wav") },                                    "input file not found" },
        { { "--program", "99", path ("in.wav"), path ("out.wav") },                      "no factory program 99" },
        { { "--program", "No Such Crowd", path ("in.wav"), path ("out.wav") },           "no factory program named" },
        { { "--set", "parNothing=0.5", path ("in.wav"), path ("out.wav") },              "unknown parameter ID: parNothing" },
        { { "--set", "parGlobalWet=1.5", path ("in.wav"), path ("out.wav") },            "from 0 to 1" },
        { { "--set", "parGlobalWet=loud", path ("in.wav"), path ("out.wav") },           "from 0 to 1" },
        { { "--set", "parGlobalWet", path ("in.wav"), path ("out.wav") },                "ID=VALUE" },
        { { "--rate", "1000", "--input-signal", "sine:100", path ("out.wav") },          "--rate must be" },
        { { "--rate", "48000", path ("in.wav"), path ("out.wav") },                      "contradicts" },
        { { "--block", "0", path ("in.wav"), path ("out.wav") },                         "--block must be" },
        { { "--block", "100000", path ("in.wav"), path ("out.wav") },                    "--block must be" },
        { { "--bits", "20", path ("in.wav"), path ("out.wav") },                         "--bits must be" },
        { { "--input-signal", "square", path ("out.wav") },                              "unknown input signal" },
        { { "--state", path ("broken.pgm"), path ("in.wav"), path ("out.wav") },         "no named settings" },
        { { "--state", path ("nothing.pgm"), path ("in.wav"), path ("out.wav") },        "state file does not exist" },
        { { path ("quad.wav"), path ("out.wav") },                                       "mono or stereo" },
        { { path ("in.wav") },                                                           "give both" },
        { { "--frobnicate", path ("in.wav"), path ("out.wav") },                         "unknown option" },
        { {},                                                                            "nothing to do" },
        { { path ("in.wav"), folder.getChildFile ("no/such/folder/out.wav").getFullPathName() }, "output folder does not exist" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto result = runRenderer (c.args);
        EXPECT_NE (result.exitCode, 0);
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        // Trimming removes the closing line break, so a break that is still there means a second
        // line was printed.
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << result.output;
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
        // Leftovers of an unfinished render under a .partial name count as something written too.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.partial").size(), 0);
    }
}

TEST_F (RenderTool, StateFilesItWouldIgnoreOrMustRefuseFailWithOneLineAndWriteNothing)
{
    writeWav ("in.wav", 2, 44100.0, 4410);

    // The bytes are a std::string with its own length, because a state chunk is binary and may
    // contain zero bytes.
    struct Case { juce::String what; std::string bytes; const char* message; };
    std::vector<Case> cases = {
        { "no name",        "<VELLORAN_4.0 uiHeight=\"0\" parGlobalWet=\"0.1\"/>",                   "no named settings" },
        { "an empty name",  "<VELLORAN_4.0 currentName=\"\" parGlobalWet=\"0.1\"/>",                 "no named settings" },
        { "no attributes",  "<VELLORAN_4.0/>",                                                       "no named settings" },
        { "a nameless state chunk", {},                                                              "no named settings" },
    };

    const auto chunk = hostile::asStateChunk ("<VELLORAN_4.0 parGlobalWet=\"0.1\"/>");
    // Fills the row left empty above, found by its index: a row inserted before it would need this
    // 3 changed. The size is passed explicitly so that a zero byte does not end the copy.
    cases[3].bytes.assign (static_cast<const char*> (chunk.getData()), chunk.getSize());

    // For the shared documents just the words "state file " are expected, so the test does not
    // depend on the reason given for each refusal.
    for (auto& document : hostile::refusedDocuments())
        cases.push_back ({ document.what, std::move (document.bytes), "state file " });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.getChildFile ("settings.pgm");
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));

        const auto result = runRenderer ({ "--state", file.getFullPathName(), path ("in.wav"), path ("out.wav") });

        EXPECT_NE (result.exitCode, 0);
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << result.output;
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
    }
}

TEST_F (RenderTool, NonFiniteValuesInAStateFileAreSkippedAndTheOutputStaysFinite)
{
    for (const auto* value : { "nan", "inf", "-inf" })
    {
        SCOPED_TRACE (value);
        const auto file = folder.getChildFile ("nan.pgm");
        // Puts the same value into two global parameters and one whose ID starts with P0_, so both
        // kinds of ID are tried.
        file.replaceWithText (juce::String ("<VELLORAN_4.0 currentName=\"Odd\" parAllpassSpread=\"") + value
                              + "\" parPopulation=\"" + value + "\" P0_parPan=\"" + value + "\"/>");

        // Program 0 is applied before the state, so the parameters have ordinary values to keep
        // when the file's are skipped. With a built-in signal the single path is the output.
        const auto result = runRenderer ({ "--program", "0", "--state", file.getFullPathName(),
                                           "--input-signal", "noise", "--duration", "0.5", path ("out.wav") });
        ASSERT_EQ (result.exitCode, 0) << result.output;

        auto reader = readWav (folder.getChildFile ("out.wav"));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

        const auto rendered = velloran::test::measure (audio);
        EXPECT_TRUE (rendered.finite);
        // Silence is finite as well, so the render must also be audible to pass.
        EXPECT_GT (rendered.peak, 0.01f);
        // The reader holds the file open, which on some platforms prevents deletion, so it goes
        // first. Deleting the file keeps the next value from being judged by this render.
        reader.reset();
        folder.getChildFile ("out.wav").deleteFile();
    }
}

TEST_F (RenderTool, RendersAFileAtItsOwnRateAndChannelCount)
{
    writeWav ("mono.wav", 1, 44100.0, 22050);
    // 22050 frames make 66 blocks of 333 and a last one of 72; the exact length below shows that
    // the short block is neither dropped nor padded.
    const auto result = runRenderer ({ "--block", "333", path ("mono.wav"), path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    auto reader = readWav (folder.getChildFile ("out.wav"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->lengthInSamples, 22050);
    // With no --bits option the output is 32-bit float, although the input was written with 24
    // bits.
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
}

TEST_F (RenderTool, AFileRendersAsTheProcessorRendersItWholeFromMemory)
{
    // The renderer reads its input a stretch at a time (about 8192 frames, whole blocks); the
    // same file read whole and run through a processor here, block by block, must give the
    // same samples to the bit.
    struct Case { int channels, bits; double rate; int length, block; double tail; int program; };
    const Case cases[] = {
        { 2, 16, 44100.0, 2 * 8192 + 77, 512,   0.0,  0 },    // the last stretch short
        { 1, 24, 48000.0, 2 * 8000,      1000,  0.2,  7 },    // whole stretches of 8000, then the tail
        { 2, 32, 96000.0, 3000,          4096,  0.1,  19 },   // less than one stretch
        { 1, 16, 48000.0, 9001,          1,     0.0,  31 },   // one frame a block, across a stretch
        { 2, 24, 48000.0, 20000,         65536, 0.05, 3 },    // one block longer than the file
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels, " + juce::String (c.bits) + " bits, "
                      + juce::String (c.length) + " frames, block " + juce::String (c.block));
        const auto input = writeWav ("in.wav", c.channels, c.rate, c.length, c.bits);
        const auto output = folder.getChildFile ("out.wav");
        // Without this, a run that wrote nothing could be compared through the previous case's
        // output.
        output.deleteFile();

        const auto result = runRenderer ({ "--program", juce::String (c.program), "--block", juce::String (c.block),
                                           "--tail", juce::String (c.tail), input.getFullPathName(), output.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto rendered = readAll (output);

        // Rounded, as a product just below a whole number would lose a frame if cut off. A tail of
        // 0.2 s at 48000 Hz gives 9600 frames.
        const auto tailLength = (int) std::llround (c.tail * c.rate);
        auto expected = readAll (input);
        ASSERT_EQ (expected.getNumSamples(), c.length);
        // Keeps the input and adds cleared frames for the tail, so the processor is fed silence
        // there. The loop below then works in place, turning this buffer from the input into the
        // expected output.
        expected.setSize (c.channels, c.length + tailLength, true, true);

        // The engine draws its oscillators' starting phases from the C library's generator,
        // which the renderer's new process starts as if seeded with 1.
        std::srand (1);
        velloran::VelloranAudioProcessor processor;
        // Program, bus layout, rate and block size are all set before prepareToPlay, and the
        // layout in particular must not change once the processor is prepared.
        // setRateAndBufferSizeDetails is needed as well, because prepareToPlay does not itself
        // store the values that getSampleRate and getBlockSize return.
        processor.setCurrentProgram (c.program);
        const auto set = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.setRateAndBufferSizeDetails (c.rate, c.block);
        processor.prepareToPlay (c.rate, c.block);
        juce::MidiBuffer midi;

        for (int start = 0; start < expected.getNumSamples(); start += c.block)
        {
            // In mono both pointers lead to channel 0, and the block, told it has one channel,
            // uses just the first.
            float* pointers[2] = { expected.getWritePointer (0, start), expected.getWritePointer (c.channels - 1, start) };
            // The block refers to this memory without copying it. The last one may be short: 16461
            // frames in blocks of 512 end with one of 77.
            juce::AudioBuffer<float> block (pointers, c.channels, juce::jmin (c.block, expected.getNumSamples() - start));
            processor.processBlock (block, midi);
        }

        ASSERT_EQ (rendered.getNumChannels(), c.channels);
        // Must be fatal: the comparison below reads as many samples from the expected buffer as
        // the render holds.
        ASSERT_EQ (rendered.getNumSamples(), c.length + tailLength);

        for (int channel = 0; channel < c.channels; ++channel)
        {
            const auto* got = rendered.getReadPointer (channel);
            const auto* want = expected.getReadPointer (channel);
            // Compares the bits, since == would accept 0.0 for -0.0 and reject two identical NaNs.
            // The result is the index of the first differing frame, or the number of samples when
            // none differs.
            const auto first = std::mismatch (got, got + rendered.getNumSamples(), want,
                                              [] (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }).first - got;
            EXPECT_EQ (first, rendered.getNumSamples()) << "channel " << channel << " first differs at frame " << first;
        }

        // Two silent buffers would match as well, so the part before the tail has to be audible.
        EXPECT_GT (velloran::test::measure (rendered, 0, c.length).peak, 0.01f);
    }
}

TEST_F (RenderTool, AnInputItCannotPlayLeavesAnOlderOutputAsItWas)
{
    writeWav ("quad.wav", 4, 48000.0, 1000);
    folder.getChildFile ("text.wav").replaceWithText ("not a sound file at all");
    folder.getChildFile ("empty.wav").create();

    const auto zeroRate = writeWav ("rate-0.wav", 2, 48000.0, 1000);
    writeWav ("rate-4000.wav", 2, 4000.0, 1000);
    const auto riffOnly = folder.getChildFile ("riff-only.wav");
    // The length is given because the text contains zero bytes. The RIFF size of 4 covers the word
    // WAVE alone, so there is no format or data chunk.
    riffOnly.replaceWithData ("RIFF\x04\0\0\0WAVE", 12);

    {
        // The sample rate sits 12 bytes into the format chunk.
        juce::MemoryBlock bytes;
        zeroRate.loadFileAsData (bytes);
        auto* const data = static_cast<char*> (bytes.getData());
        const char fmtName[] = "fmt ";
        // Searches for four characters, leaving out the array's closing zero. If the name is not
        // found, the result is the end of the data and the assertion below stops the test before
        // anything is overwritten.
        auto* const fmt = std::search (data, data + bytes.getSize(), fmtName, fmtName + 4);
        ASSERT_LT (fmt + 16, data + bytes.getSize());
        // Name, chunk length, format tag and channel count take 4 + 4 + 2 + 2 = 12 bytes, so these
        // four are the sample rate. The rest of the file stays valid.
        std::memset (fmt + 12, 0, 4);
        zeroRate.replaceWithData (bytes.getData(), bytes.getSize());
    }

    struct Case { const char* name; const char* message; };
    const Case cases[] = {
        { "quad.wav",      "has 4 channels; Velloran takes mono or stereo" },
        { "text.wav",      "is not a WAV file" },
        { "empty.wav",     "is not a WAV file" },
        { "riff-only.wav", "is not a WAV file" },
        { "rate-0.wav",    "is not a WAV file" },
        { "rate-4000.wav", "outside 8000-192000 Hz" },
    };

    const auto output = folder.getChildFile ("out.wav");
    const juce::String older ("an older render");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Written again for each case, so damage done by one input cannot affect the verdict on
        // the next.
        ASSERT_TRUE (output.replaceWithText (older));

        const auto result = runRenderer ({ "--program", "0", path (c.name), output.getFullPathName() });
        EXPECT_NE (result.exitCode, 0);
        EXPECT_TRUE (result.output.startsWith ("velloran-render: ")) << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << result.output;
        // Shows that the output is not emptied or replaced before the input has been accepted.
        EXPECT_EQ (output.loadFileAsString(), older);
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.partial").size(), 0);
    }
}

TEST_F (RenderTool, ASamplerChunkThatClaimsGigabytesIsNeverAllocated)
{
  #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than the limit here";
  #elif defined (__has_feature)
   #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
    GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than the limit here";
   #endif
  #endif

    // The framework allocates a sampler chunk's claimed length before it reads the chunk. The
    // renderer, limited to 1 GB of address space, must still render the file, as it renders the
    // same audio without that chunk.
    const auto plain = writeWav ("plain.wav", 2, 48000.0, 4000, 16);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (plain.loadFileAsData (bytes));
    juce::MemoryOutputStream withChunk;
    withChunk << bytes;
    withChunk.write ("smpl", 4);
    // Claims 4294967280 bytes, nearly 4 GB and well over the limit of 1 GB, while just 60 bytes
    // follow.
    withChunk.writeInt ((int) 0xfffffff0u);
    withChunk.writeRepeatedByte (0, 60);
    // Goes back to the RIFF size field, which follows the four-character name. Writing there
    // replaces four bytes and leaves the data size as it was; the field counts everything after
    // its own end, hence the 8 taken off.
    withChunk.setPosition (4);
    withChunk.writeInt ((int) withChunk.getDataSize() - 8);   // the RIFF chunk takes the new chunk in
    folder.getChildFile ("sampler.wav").replaceWithData (withChunk.getData(), withChunk.getDataSize());

    // The shell tells how the renderer ended: the framework's child process reports a crash as
    // an exit code of 0.
    const juce::StringArray limited { "/bin/sh", "-c", "ulimit -v 1048576 && \"$@\"; echo \"exit status $?\"", "sh", VELLORAN_RENDER_PATH };

    // The plain file goes first to show that the renderer can work within the limit at all, and
    // its output is the reference for the other.
    for (const juce::String name : { "plain", "sampler" })
    {
        auto command = limited;
        // These follow the renderer's path in the shell's "$@"; the "sh" before that path merely
        // fills $0.
        command.addArray ({ "--program", "0", folder.getChildFile (name + ".wav").getFullPathName(),
                            folder.getChildFile (name + "-out.wav").getFullPathName() });

        juce::ChildProcess process;
        ASSERT_TRUE (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        // The whole output must be the shell's line, so the renderer itself printed nothing. Had
        // the limit not been accepted, the renderer would be skipped and the status would not be
        // 0.
        EXPECT_EQ (output.trim(), "exit status 0") << name;
    }

    juce::MemoryBlock plainOut, samplerOut;
    ASSERT_TRUE (folder.getChildFile ("plain-out.wav").loadFileAsData (plainOut));
    ASSERT_TRUE (folder.getChildFile ("sampler-out.wav").loadFileAsData (samplerOut));
    EXPECT_TRUE (plainOut == samplerOut);
}

TEST_F (RenderTool, BuiltInSignalsTakeTheRateDurationAndSampleFormatAsked)
{
    const auto result = runRenderer ({ "--input-signal", "sine:1000", "--rate", "32000", "--duration", "0.5",
                                       "--channels", "2", "--bits", "16", "--tail", "0.25", path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    auto reader = readWav (folder.getChildFile ("out.wav"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 32000.0);
    // 0.5 s of signal and 0.25 s of tail at 32000 Hz make 16000 + 8000 frames.
    EXPECT_EQ (reader->lengthInSamples, 24000);
    EXPECT_EQ (reader->bitsPerSample, 16u);
}

TEST_F (RenderTool, TimingIsReportedOnRequestAndLeavesTheOutputAlone)
{
    // Longer than one stretch of the render loop, with a block size that does not divide it.
    const juce::StringArray common { "--program", "0", "--input-signal", "noise", "--duration", "0.4", "--block", "300", "--tail", "0.1" };

    auto plain = common;
    plain.add (path ("plain.wav"));
    const auto quiet = runRenderer (plain);
    ASSERT_EQ (quiet.exitCode, 0) << quiet.output;
    EXPECT_TRUE (quiet.output.isEmpty()) << quiet.output;

    auto timed = common;
    // Apart from this option and the output's name, the two runs have the same arguments, so a
    // difference between the files would come from the timing.
    timed.insert (0, "--timing");
    timed.add (path ("timed.wav"));
    const auto result = runRenderer (timed);
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto line = result.output.trim();
    EXPECT_TRUE (line.startsWith ("timing: 0.500 s of audio; processBlock ")) << line;
    EXPECT_EQ (line.indexOfChar ('\n'), -1) << line;
    EXPECT_TRUE (line.contains ("x real time); whole run ")) << line;
    EXPECT_TRUE (line.endsWith ("x real time)")) << line;

    juce::MemoryBlock plainBytes, timedBytes;
    ASSERT_TRUE (folder.getChildFile ("plain.wav").loadFileAsData (plainBytes));
    ASSERT_TRUE (folder.getChildFile ("timed.wav").loadFileAsData (timedBytes));
    EXPECT_TRUE (plainBytes == timedBytes);

    auto reader = readWav (folder.getChildFile ("timed.wav"));
    ASSERT_NE (reader, nullptr);
    // 0.4 s and 0.1 s of tail in 24000 frames mean the built-in signal runs at 48000 Hz when no
    // rate is given.
    EXPECT_EQ (reader->lengthInSamples, 24000);
}

TEST_F (RenderTool, SettingsApplyProgramThenStateThenEachSet)
{
    // A program file that sets Output Wet and Output Dry.
    auto prepared = runRenderer ({ "--set", "parGlobalWet=0.25", "--set", "parGlobalDry=0.75", "--save-program", path ("state.pgm") });
    ASSERT_EQ (prepared.exitCode, 0) << prepared.output;
    const auto fileText = folder.getChildFile ("state.pgm").loadFileAsString();
    EXPECT_TRUE (fileText.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VELLORAN_4.0 "));

    // The file holds wet 0.25 and dry 0.75. Wet must come out as 0.25, the file overriding program
    // 0, and dry as 0.125, because --set overrides the file and the later of two --set options
    // wins.
    const auto listing = runRenderer ({ "--program", "0", "--state", path ("state.pgm"),
                                        "--set", "parGlobalDry=0.5", "--set", "parGlobalDry=0.125", "--list-parameters" });
    ASSERT_EQ (listing.exitCode, 0) << listing.output;

    auto lines = juce::StringArray::fromLines (listing.output.trim());
    // Trimmed first, so that the final line break does not add an empty line. Each line starts
    // with its parameter's index, so 496 lines run from 0 to 495, and the last column is the value
    // now in force.
    ASSERT_EQ (lines.size(), 496);
    EXPECT_EQ (lines[2], "2\tparGlobalWet\tOutput Wet\t0.5000000\t0.2500000");
    EXPECT_EQ (lines[3], "3\tparGlobalDry\tOutput Dry\t0.0000000\t0.1250000");
    EXPECT_TRUE (lines[495].startsWith ("495\tP59_parGain\tP59_Gain\t0.5000000\t")) << lines[495];
}

TEST_F (RenderTool, ListsProgramsAndExplainsItself)
{
    const auto programs = runRenderer ({ "--list-programs" });
    ASSERT_EQ (programs.exitCode, 0);
    auto lines = juce::StringArray::fromLines (programs.output.trim());
    ASSERT_EQ (lines.size(), 32);
    EXPECT_EQ (lines[0], "0\tMany Monks");

    const auto help = runRenderer ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("usage: velloran-render"));
    EXPECT_TRUE (help.output.contains ("--version"));
}

TEST_F (RenderTool, TellsTheProjectsVersion)
{
    // The second set of arguments shows that --version prints the same single line when another
    // option follows it.
    for (const auto& args : { juce::StringArray { "--version" }, juce::StringArray { "--version", "--program", "3" } })
    {
        const auto version = runRenderer (args);
        EXPECT_EQ (version.exitCode, 0) << args.joinIntoString (" ");
        EXPECT_EQ (version.output, juce::String ("velloran-render ") + VELLORAN_VERSION_TEXT + "\n");
    }
}

TEST_F (RenderTool, AStateChunkCanStandInForAProgramFile)
{
    juce::MemoryOutputStream chunk;
    const juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VELLORAN_4.0 currentName=\"Chunk\" parGlobalDry=\"0.375\"/>");
    chunk.writeInt (0x21324356);
    // The length counts the UTF-8 bytes of the text and not the zero byte written after it. The
    // chunk is thus a 32-bit number, this length, the text and a closing zero.
    chunk.writeInt ((int) text.getNumBytesAsUTF8());
    chunk << text;
    chunk.writeByte (0);
    folder.getChildFile ("state.bin").replaceWithData (chunk.getData(), chunk.getDataSize());

    const auto listing = runRenderer ({ "--state", path ("state.bin"), "--list-parameters" });
    ASSERT_EQ (listing.exitCode, 0) << listing.output;
    // The value 0.375 has an exact binary form, so the printed digits do not depend on rounding.
    EXPECT_TRUE (listing.output.contains ("3\tparGlobalDry\tOutput Dry\t0.0000000\t0.3750000"));
}

} // namespace
