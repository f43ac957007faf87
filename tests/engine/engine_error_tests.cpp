// Failures of the engine and their message texts: files that cannot be read, damaged modules, calls
// in the wrong state, and the table of texts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "engine_test_support.h"
#include "modplay/engine/module_engine.h"
#include "modplay/module_library.h"
#include "platform/sys/libraries.h"
#include "test_support.h"

namespace torvtest {
namespace {

constexpr int Lib = ModuleLibraryNumber;

class EngineErrors : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, but TearDown still runs, so each test starts
    // with a freshly initialised engine and leaves none behind.
    void SetUp() override { ASSERT_NE(ModuleLibrary::Init(Lib, BuiltEngine(), -3, 44100, 0x30), 0); }
    void TearDown() override { ModuleLibrary::Free(Lib); }
    // Hands back the binding's own result, 0 on failure, instead of asserting, because the tests
    // expect refusals as often as successes. The first 0 after Lib selects loading by path; the
    // tests pass 1 there to load from memory.
    static int LoadFile(const std::string& path) {
        return ModuleLibrary::MusicLoad(Lib, 0, path.c_str(), 0, 0, LoopAndLength);
    }
};

// std::mt19937 gives the same sequence for the same seed on every platform, so the junk is
// identical from run to run and a failure can be repeated.
std::string RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

TEST_F(EngineErrors, FilesThatGiveNoModule) {
    struct Case {
        const char* what;
        // A function and not a ready path, so that the file is made inside the loop, under the
        // trace that names its case.
        std::function<std::string()> make;  // returns the path to load
        const char* text;
    };
    const Case cases[] = {
        {"missing file", [] { return TemporaryDirectory() + "/absent.xm"; }, "Can't Open the File"},
        {"directory", [] { return TemporaryDirectory(); }, "Can't Open the File"},
        {"named pipe",
         [] {
             const std::string path = TemporaryDirectory() + "/pipe.mod";
             // Opening a pipe for reading normally waits until something opens it for writing, and
             // nothing here does. The engine has to turn the pipe away without waiting, or the
             // test would hang.
             mkfifo(path.c_str(), 0600);
             return path;
         },
         "Can't Open the File"},
        {"empty file", [] { return WriteModuleFile("empty.it", ""); }, "Unsupported Format"},
        {"random bytes", [] { return WriteModuleFile("noise.xm", RandomBytes(4096, 7)); }, "Unsupported Format"},
        {"text", [] { return WriteModuleFile("readme.s3m", std::string(2000, 'a')); }, "Unsupported Format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadFile(c.make()), 0);
        // The text describes the latest failure, so it is read straight after the load, before the
        // call for the name can put another error in its place.
        EXPECT_EQ(ModuleLibrary::ErrorText(Lib), c.text);
        EXPECT_EQ(ModuleLibrary::MusicGetName(Lib), "");
    }
}

// A file past 256 MB is no module however it starts, and is not read into memory: a whole module
// followed by a sparse run of zeros is refused.
TEST_F(EngineErrors, FilesPast256MegabytesAreNotRead) {
    const std::string path = WriteDemoModule(ModuleFormat::Mod, "Padded");
    // Proves that the bytes load before they are padded, so the refusal below can only come from
    // the added size.
    ASSERT_NE(LoadFile(path), 0) << "the module itself plays";
    // One byte over the limit: 256 * 1,048,576 + 1 = 268,435,457 bytes. Extending with truncate
    // adds zeros without writing them, so the test stays quick and takes little disk space.
    ASSERT_EQ(truncate(path.c_str(), (off_t{256} << 20) + 1), 0);
    EXPECT_EQ(LoadFile(path), 0);
    EXPECT_EQ(ModuleLibrary::ErrorText(Lib), "Unsupported Format");
}

// A load that fails must not disturb what was loaded before it: the old title is still reported
// and the old module still decodes.
TEST_F(EngineErrors, FailedLoadLeavesTheLoadedModulePlaying) {
    ASSERT_NE(LoadFile(WriteDemoModule(ModuleFormat::S3m, "Still Here")), 0);
    EXPECT_EQ(LoadFile(TemporaryDirectory() + "/absent.s3m"), 0);
    EXPECT_EQ(ModuleLibrary::MusicGetName(Lib), "Still Here");
    EXPECT_FALSE(Decode(BrowserBuffer).empty());
}

// Places in a written module that hold the offset of its first pattern (or, for MOD, the order
// table), to corrupt them.
std::size_t FirstPatternReference(ModuleFormat format, const std::string& bytes) {
    // Reads a little-endian 16-bit number. The casts to unsigned char matter: a byte of 0x80 or
    // more in a signed char would otherwise widen to a negative number and spoil the sum. Bytes
    // 0x10 0x01 give 0x0110 = 272.
    auto u16 = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8; };
    switch (format) {
        // 20 bytes of title, 31 sample headers of 30 bytes and two single bytes come before the
        // order table: 20 + 930 + 2 = 952.
        case ModuleFormat::Mod: return 952;                                        // first order
        // The pointers follow the order list, one byte each, and the instrument pointers, two
        // bytes each. With 4 orders and 2 instruments the place is 96 + 4 + 4 = 104.
        case ModuleFormat::S3m: return 0x60 + u16(0x20) + 2 * u16(0x22);           // pattern pointer
        // The header size is stored at 60 and counted from there, so the first pattern header
        // starts at their sum; its packed size lies 7 bytes in. A header size of 276 gives 60 +
        // 276 + 7 = 343.
        case ModuleFormat::Xm: return 60 + u16(60) + 7;                            // packed size
        // The orders take one byte each and the instrument and sample offsets four bytes each, so
        // 4 orders, no instruments and 2 samples give 192 + 4 + 8 = 204.
        case ModuleFormat::It: return 0xC0 + u16(0x20) + 4 * (u16(0x22) + u16(0x24));  // pattern offset
    }
    return 0;
}

class DamagedModule : public EngineErrors, public ::testing::WithParamInterface<ModuleFormat> {};

// The extension becomes the end of the test name. GoogleTest accepts only letters, digits and
// underscores there, and the names must differ, so a new format needs an extension that fits both
// rules.
INSTANTIATE_TEST_SUITE_P(Formats, DamagedModule, ::testing::ValuesIn(AllModuleFormats),
                         [](const auto& info) { return std::string(FormatExtension(info.param)); });

// Junk of the module's size under the format's signature: a header that is not a module.
std::string SignatureOverJunk(ModuleFormat format) {
    // The seed is fixed, so all formats get the same junk and differ only in the signature bytes.
    // Each replacement below is as long as what it replaces, which keeps the size at 4096 and the
    // other bytes in place.
    std::string bytes = RandomBytes(4096, 11);
    switch (format) {
        case ModuleFormat::Mod: bytes.replace(1080, 4, "M.K."); break;
        case ModuleFormat::S3m:
            bytes.replace(0x2C, 4, "SCRM");
            bytes[0x1D] = 16;  // the S3M module type
            break;
        case ModuleFormat::Xm: bytes.replace(0, 17, "Extended Module: "); break;
        case ModuleFormat::It: bytes.replace(0, 4, "IMPM"); break;
    }
    return bytes;
}

struct Bytes {
    const char* what;
    std::string bytes;
};

// What libopenmpt does not take for a module is "Unsupported Format", from a file and from memory.
TEST_P(DamagedModule, WhatLibopenmptRefusesIsUnsupported) {
    const std::string whole = WriteModule(GetParam(), DemoSong("Damaged"));
    const Bytes cases[] = {
        {"first 16 bytes", whole.substr(0, 16)},
        {"cut inside the header", whole.substr(0, 64)},
        {"signature over junk", SignatureOverJunk(GetParam())},
    };
    for (const Bytes& c : cases) {
        SCOPED_TRACE(c.what);
        // Checks the premise first: if libopenmpt itself accepted these bytes, a refusal by the
        // engine would be the wrong thing to expect.
        ASSERT_FALSE(LibopenmptLoads(c.bytes)) << "libopenmpt plays this fixture";
        const std::string path = WriteModuleFile(std::string("damaged.") + FormatExtension(GetParam()), c.bytes);
        EXPECT_EQ(LoadFile(path), 0);
        EXPECT_EQ(ModuleLibrary::ErrorText(Lib), "Unsupported Format");
        // Mode 1 takes the address of the bytes and needs their length, while the load by path
        // passes 0 for both offset and length to take the whole file.
        EXPECT_EQ(ModuleLibrary::MusicLoad(Lib, 1, c.bytes.data(), 0, static_cast<std::uint32_t>(c.bytes.size()),
                                           LoopAndLength),
                  0);
        EXPECT_EQ(ModuleLibrary::ErrorText(Lib), "Unsupported Format");
    }
}

// Modules found cut short (old transfers, damaged disks) or with a pattern reference gone wrong play
// as far as libopenmpt plays them: with its title, its length and its sound.
TEST_P(DamagedModule, CutShortOrCorruptPlaysAsLibopenmptPlaysIt) {
    const std::string whole = WriteModule(GetParam(), DemoSong("Cut Short"));
    std::string corrupt = whole;
    const std::size_t at = FirstPatternReference(GetParam(), whole);
    // Both bytes become 0x7F, so the 16-bit value reads 0x7F7F = 32,639. In S3M that counts units
    // of 16 bytes, in XM it is a packed size, and in MOD it turns the first two orders into
    // pattern 127.
    corrupt[at] = corrupt[at + 1] = static_cast<char>(0x7F);  // points far past the end

    std::vector<Bytes> cases;
    // The cut length is rounded down to whole bytes: 45% of a 10,001-byte module keeps 4,500.
    for (const auto& [what, part] : {std::pair{"95%", 0.95}, std::pair{"90%", 0.9}, std::pair{"75%", 0.75},
                                     std::pair{"60%", 0.6}, std::pair{"45%", 0.45}, std::pair{"30%", 0.3}})
        cases.push_back({what, whole.substr(0, static_cast<std::size_t>(static_cast<double>(whole.size()) * part))});
    cases.push_back({"pattern reference past the end", corrupt});

    for (const Bytes& c : cases) {
        SCOPED_TRACE(c.what);
        std::string title;
        ASSERT_TRUE(LibopenmptLoads(c.bytes, &title)) << "libopenmpt refuses this fixture";
        const std::string path = WriteModuleFile(std::string("cut.") + FormatExtension(GetParam()), c.bytes);
        ASSERT_NE(LoadFile(path), 0) << ModuleLibrary::ErrorText(Lib);
        EXPECT_EQ(ModuleLibrary::MusicGetName(Lib), title);
        // Pins the title itself, since the comparison above would also pass if both sides had lost
        // it and were empty.
        EXPECT_EQ(title, "Cut Short");
        const double seconds = ReferenceSeconds(path);
        // The tolerance of 4 bytes is one stereo frame, enough for rounding a duration in seconds
        // to whole frames.
        EXPECT_NEAR(static_cast<double>(ModuleLibrary::MusicGetLength(Lib, 1)), seconds * BytesPerSecond, 4);
        const auto decoded = Decode(2 * 176400);
        // Two seconds are 352,800 bytes, or 176,400 samples of 16 bits. A failed decode comes back
        // empty and is caught here.
        EXPECT_EQ(decoded.size(), 2u * 88200);
        EXPECT_LE(MaxDifference(decoded, ReferenceRendering(path, 2 * 44100)), DitherSpread);

        // The same bytes from memory load as well.
        ASSERT_NE(ModuleLibrary::MusicLoad(Lib, 1, c.bytes.data(), 0, static_cast<std::uint32_t>(c.bytes.size()),
                                           LoopAndLength),
                  0);
        EXPECT_EQ(ModuleLibrary::MusicGetName(Lib), title);
    }
}

// Sample data cut short at the very end still plays: the missing part is silence.
TEST_P(DamagedModule, ShortLastSampleStillPlays) {
    const std::string whole = WriteModule(GetParam(), DemoSong("Short Sample"));
    // Relies on the writer putting sample data last, so that dropping 100 bytes shortens a sample
    // and leaves headers and patterns whole.
    const std::string path = WriteModuleFile(std::string("short.") + FormatExtension(GetParam()),
                                             whole.substr(0, whole.size() - 100));
    ASSERT_NE(LoadFile(path), 0) << ModuleLibrary::ErrorText(Lib);
    EXPECT_GT(Rms(Decode(176400)), 1000);
}

TEST_F(EngineErrors, CallsWithoutAModuleFail) {
    struct Case {
        const char* what;
        // Failure looks different from call to call: 0 for most, -1 for the length and an empty
        // string for the name. Each case turns its own form into one bool.
        std::function<bool()> call;  // true when the call reported success
    };
    std::vector<std::int16_t> buffer(BrowserBuffer / 2);
    const Case cases[] = {
        {"decode", [&] { return ModuleLibrary::MusicDecode(Lib, buffer.data(), BrowserBuffer) != 0; }},
        {"amplify", [] { return ModuleLibrary::MusicSetAmplify(Lib, 50) != 0; }},
        {"position", [] { return ModuleLibrary::MusicSetPosition(Lib, 0, 0) != 0; }},
        {"pause", [] { return ModuleLibrary::MusicPause(Lib) != 0; }},
        {"play", [] { return ModuleLibrary::MusicPlay(Lib) != 0; }},
        {"free", [] { return ModuleLibrary::MusicFree(Lib) != 0; }},
        {"length", [] { return ModuleLibrary::MusicGetLength(Lib, 1) != -1; }},
        {"name", [] { return !ModuleLibrary::MusicGetName(Lib).empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(ModuleLibrary::ErrorText(Lib), "No Music");
    }
}

TEST_F(EngineErrors, DecodeNeedsWholeFramesAndABuffer) {
    ASSERT_NE(LoadFile(WriteDemoModule(ModuleFormat::Xm)), 0);
    std::vector<std::int16_t> buffer(BrowserBuffer / 2);
    // A frame is 4 bytes, so 1 and 3 are parts of a frame and 3526 is 881 frames and a half. Zero
    // is a whole number of frames but is refused as well.
    for (std::uint32_t length : {0u, 1u, 3u, 3526u}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(ModuleLibrary::MusicDecode(Lib, buffer.data(), length), 0);
        EXPECT_EQ(ModuleLibrary::ErrorText(Lib), "An Illegal Parameter Was Specified");
    }
    EXPECT_EQ(ModuleLibrary::MusicDecode(Lib, nullptr, BrowserBuffer), 0);
    // The refused calls did not move the module on.
    EXPECT_LE(MaxDifference(Decode(176400), ReferenceRendering(WriteDemoModule(ModuleFormat::Xm), 44100)),
              DitherSpread);
}

TEST(EngineInitialisation, StateErrors) {
    // Opened but not initialised: every module call is refused.
    ASSERT_TRUE(platform::OpenPrivateLibrary(Lib, BuiltEngine()));
    const std::string path = WriteDemoModule(ModuleFormat::Mod);
    EXPECT_EQ(ModuleLibrary::MusicLoad(Lib, 0, path.c_str(), 0, 0, 4), 0);
    EXPECT_EQ(ModuleLibrary::ErrorText(Lib), "BASS_Init Has Not Been Successfully Called");
    EXPECT_EQ(ModuleLibrary::Free(Lib), 0);

    struct Case {
        int device;
        std::uint32_t rate;
        const char* text;
    };
    // Each case spoils one argument and keeps the other at a value that works elsewhere, so the
    // text shows which check refused it. The text is read before Free, which ends the state it
    // belongs to.
    for (const Case c : {Case{-1, 44100, "Illegal Device Number"}, Case{0, 44100, "Illegal Device Number"},
                         Case{-3, 0, "An Illegal Parameter Was Specified"},
                         Case{-3, 1000000, "An Illegal Parameter Was Specified"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ModuleLibrary::Init(Lib, BuiltEngine(), c.device, c.rate, 0x30), 0);
        EXPECT_EQ(ModuleLibrary::ErrorText(Lib), c.text);
        ModuleLibrary::Free(Lib);
    }

    ASSERT_NE(ModuleLibrary::Init(Lib, BuiltEngine(), -3, 44100, 0x30), 0);
    // Calls the engine's own function in the copy already open, so the refusal comes from the
    // engine and not from the binding. decltype takes only the type from the header and needs no
    // linked symbol; the pointer must not be used after Free.
    auto init = reinterpret_cast<decltype(&BASSMOD_Init)>(platform::LibraryFunction(Lib, "BASSMOD_Init"));
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init(-3, 44100, 0x30), 0);
    EXPECT_EQ(ModuleLibrary::ErrorText(Lib), "Already Initialized");
    EXPECT_NE(ModuleLibrary::Free(Lib), 0);
    EXPECT_FALSE(platform::IsLibrary(Lib)) << "Free releases the library file";
}

TEST(ErrorTexts, EveryCodeOfTheTable) {
    struct Case {
        int code;
        const char* text;
    };
    // The texts are compared letter for letter, spelling included. Numbers in the gaps between
    // known codes, such as 4, 9 and 29, and those outside the range share the fallback text, while
    // -1 has one of its own.
    const Case cases[] = {
        {0, "All is OK"},
        {1, "Memory Error"},
        {2, "Can't Open the File"},
        {3, "Can't Find a Free Sound Driver"},
        {5, "Invalid Handle"},
        {6, "Unsupported Format"},
        {7, "Invalid Playback Position"},
        {8, "BASS_Init Has Not Been Successfully Called"},
        {14, "Already Initialized"},
        {16, "Not Paused"},
        {19, "An Illegal Type Was Specified"},
        {20, "An Illegal Parameter Was Specified"},
        {23, "Illegal Device Number"},
        {24, "Not Playing"},
        {28, "No Music"},
        {30, "No Sync Avaliable"},
        {-1, "Some Other Mystery Error"},
        {4, "Some Other Mystery Error with no code"},
        {9, "Some Other Mystery Error with no code"},
        {15, "Some Other Mystery Error with no code"},
        {29, "Some Other Mystery Error with no code"},
        {31, "Some Other Mystery Error with no code"},
        {-2, "Some Other Mystery Error with no code"},
        {0x7FFFFFFF, "Some Other Mystery Error with no code"},
    };
    for (const Case& c : cases) EXPECT_EQ(ModuleLibrary::ErrorCodeText(c.code), c.text) << "code " << c.code;
}

TEST(ErrorTexts, WithoutALibraryTheFileCouldNotBeOpened) {
    // Drops any library an earlier test left open, so the error can only come from the Init below.
    // The case holds only while the temporary directory has no bassmod.dll.
    ModuleLibrary::Free(Lib);
    ASSERT_EQ(ModuleLibrary::Init(Lib, TemporaryDirectory() + "/bassmod.dll", -3, 44100, 0x30), 0);
    EXPECT_EQ(ModuleLibrary::ErrorText(Lib), "Can't Open the File");
}

}  // namespace
}  // namespace torvtest
