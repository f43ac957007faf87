// Decoding through the binding with the built engine: what comes out, how much, and how the
// position, looping, pausing and amplification change it.
#include <gtest/gtest.h>

#include <cmath>

#include "engine_test_support.h"
#include "modplay/engine/module_engine.h"
#include "modplay/module_library.h"
#include "platform/sys/libraries.h"
#include "test_support.h"

namespace torvtest {
namespace {

constexpr int Lib = ModuleLibraryNumber;

class EngineTest : public ::testing::Test {
protected:
    // Every test gets its own initialised engine at 44,100 Hz, the rate that the reference
    // renderings use too, so the samples can be compared one to one.
    void SetUp() override { ASSERT_NE(ModuleLibrary::Init(Lib, BuiltEngine(), -3, 44100, 0x30), 0); }
    void TearDown() override { ModuleLibrary::Free(Lib); }

    // Returns void because GoogleTest's ASSERT macros need that. A failed load leaves only this
    // helper, and the calling test goes on. Loading over a module already loaded replaces it and
    // starts from the beginning, which the loops over cases rely on.
    void Load(const std::string& path, std::uint32_t flags = LoopAndLength) {
        ASSERT_NE(ModuleLibrary::MusicLoad(Lib, 0, path.c_str(), 0, 0, flags), 0)
            << ModuleLibrary::ErrorText(Lib);
    }
    // Back-to-back decodes of `chunk` bytes, `count` times, as one run of samples.
    static std::vector<std::int16_t> DecodeChunks(std::uint32_t chunk, int count) {
        std::vector<std::int16_t> all;
        for (int i = 0; i < count; ++i) {
            const auto part = Decode(chunk);
            EXPECT_EQ(part.size(), chunk / 2) << "decode " << i << " failed";
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }
};

class EachFormat : public EngineTest, public ::testing::WithParamInterface<ModuleFormat> {};

INSTANTIATE_TEST_SUITE_P(Formats, EachFormat, ::testing::ValuesIn(AllModuleFormats),
                         [](const auto& info) { return std::string(FormatExtension(info.param)); });

TEST_P(EachFormat, LoadGivesTitleAndPlayLength) {
    const std::string path = WriteDemoModule(GetParam(), "Demo Tune");
    Load(path);
    EXPECT_EQ(ModuleLibrary::ErrorText(Lib), "All is OK");
    EXPECT_EQ(ModuleLibrary::MusicGetName(Lib), "Demo Tune");

    // The song is three patterns of 7.68 s; the engine's byte count must be libopenmpt's own figure.
    const double seconds = ReferenceSeconds(path);
    // Checks the fixture before the engine: 3 * 7.68 = 23.04 s, which at 176,400 bytes a second is
    // about 4,064,256 bytes.
    ASSERT_NEAR(seconds, 3 * SecondsPerPattern, 0.05);
    const std::int64_t length = ModuleLibrary::MusicGetLength(Lib, 1);
    EXPECT_NEAR(static_cast<double>(length), seconds * BytesPerSecond, BrowserBuffer);
    EXPECT_EQ(length % 4, 0) << "a length in whole frames";
}

TEST_P(EachFormat, SoundIsLibopenmptsOwnRendering) {
    const std::string path = WriteDemoModule(GetParam());
    Load(path);
    const auto decoded = Decode(2 * 176400);
    const auto reference = ReferenceRendering(path, 2 * 44100);
    // The sizes must agree first, because the comparison below pairs the samples by index.
    ASSERT_EQ(decoded.size(), reference.size());
    // Two silent buffers would match perfectly, so the level is checked as well.
    EXPECT_GT(Rms(decoded), 1000) << "the demo song is not quiet";
    // libopenmpt dithers its 16-bit output, so two renderings of the same music may differ
    // slightly and are compared within a tolerance, not for equality.
    EXPECT_LE(MaxDifference(decoded, reference), DitherSpread);
}

TEST_P(EachFormat, BuffersBackToBackEqualOneLongDecode) {
    const std::string path = WriteDemoModule(GetParam());
    Load(path);
    const auto pieces = DecodeChunks(BrowserBuffer, 100);
    // Freeing and loading again puts the second decode at the start of the song, so both runs
    // cover the same stretch.
    ASSERT_NE(ModuleLibrary::MusicFree(Lib), 0);
    Load(path);
    const auto whole = Decode(100 * BrowserBuffer);
    EXPECT_LE(MaxDifference(pieces, whole), DitherSpread);
}

TEST_F(EngineTest, AnyWholeFrameBufferLengthIsSeamless) {
    const std::string path = WriteDemoModule(ModuleFormat::Xm);
    const auto reference = ReferenceRendering(path, 44100);
    // One frame, an odd number of frames, the browser's and the player's buffers.
    for (std::uint32_t chunk : {4u, 4u * 441u + 4u, 3528u, 7056u}) {
        SCOPED_TRACE(chunk);
        Load(path);
        // Rounds up, so the chunks cover at least one second. For 1,768 bytes the count is 178,167
        // / 1,768 = 100, which gives 176,800 bytes; for 3,528 it is exactly 50.
        const int count = static_cast<int>((44100 * 4 + chunk - 1) / chunk);
        auto decoded = DecodeChunks(chunk, count);
        // Cuts off what the last chunk decoded beyond the second: with chunks of 1,768 bytes that
        // is 400 bytes, or 200 samples.
        decoded.resize(reference.size());
        EXPECT_LE(MaxDifference(decoded, reference), DitherSpread);
    }
}

TEST_P(EachFormat, LoopingModuleDecodesOnPastItsEnd) {
    Load(WriteDemoModule(GetParam()), ENGINE_MUSIC_LOOP);
    const double seconds = 3 * SecondsPerPattern;
    // 2.2 passes of 23.04 s are about 50.7 s, and the third pass begins at 46.08 s, so the decode
    // after the loop falls inside it.
    const int buffers = static_cast<int>(2.2 * seconds * BytesPerSecond / BrowserBuffer);
    for (int i = 0; i < buffers; ++i) ASSERT_FALSE(Decode(BrowserBuffer).empty()) << "buffer " << i;
    EXPECT_GT(Rms(Decode(176400)), 1000) << "the third pass still sounds";
}

TEST_P(EachFormat, ModuleWithoutLoopRunsDryAtItsEnd) {
    Load(WriteDemoModule(GetParam()), ENGINE_MUSIC_CALC_LENGTH);
    const std::int64_t length = ModuleLibrary::MusicGetLength(Lib, 1);
    std::int64_t decoded = 0;
    while (!Decode(BrowserBuffer).empty()) {
        decoded += BrowserBuffer;
        // Bounds the loop: an engine that ignored the missing loop flag would otherwise keep it
        // running forever.
        ASSERT_LT(decoded, length + BytesPerSecond) << "decoding went on a second past the end";
    }
    // Whole buffers are counted, and the end of the song seldom falls on a buffer's edge, so the
    // total may miss the length by up to one buffer.
    EXPECT_GE(decoded, length - BrowserBuffer);
    // The text tells a normal end from a failure, since both make Decode return nothing.
    EXPECT_EQ(ModuleLibrary::ErrorText(Lib), "Not Playing");
    EXPECT_TRUE(Decode(BrowserBuffer).empty()) << "it stays ended";

    ASSERT_NE(ModuleLibrary::MusicSetPosition(Lib, 0, 0), 0);
    EXPECT_GT(Rms(Decode(176400)), 1000) << "the start position plays again";
}

TEST_P(EachFormat, PositionZeroGivesTheFirstBuffersAgain) {
    Load(WriteDemoModule(GetParam()));
    const auto first = Decode(10 * BrowserBuffer);
    // Moves three seconds on and discards them, so that the jump back has something to undo.
    Decode(3 * 176400);
    ASSERT_NE(ModuleLibrary::MusicSetPosition(Lib, 0, 0), 0);
    EXPECT_LE(MaxDifference(Decode(10 * BrowserBuffer), first), DitherSpread);
}

TEST_F(EngineTest, PositionTakesOrderAndRow) {
    const std::string path = WriteDemoModule(ModuleFormat::It);
    const auto start = ReferenceRendering(path, 44100);
    struct Case {
        int order, row;
    };
    for (const Case c : {Case{1, 0}, Case{0, 32}, Case{2, 16}}) {
        SCOPED_TRACE(testing::Message() << "order " << c.order << " row " << c.row);
        Load(path);
        // Plays one buffer first, so the jump is made from a module already under way and not from
        // a fresh one.
        Decode(BrowserBuffer);
        ASSERT_NE(ModuleLibrary::MusicSetPosition(Lib, c.order, c.row), 0);
        const auto decoded = Decode(176400);
        EXPECT_LE(MaxDifference(decoded, ReferenceRendering(path, 44100, c.order, c.row)), DitherSpread);
        // Guards against a jump that was accepted but ignored: the sound must also differ clearly
        // from the song's opening.
        EXPECT_GT(MaxDifference(decoded, start), 1000) << "the position really moved";
    }
}

TEST_F(EngineTest, PositionOutsideTheSongIsRefused) {
    const std::string path = WriteDemoModule(ModuleFormat::Mod);
    Load(path);
    struct Case {
        int order, row;
    };
    // Rows count from 0 and a MOD pattern has 64 of them, so row 64 is the first one past the end.
    // The other cases have an order far beyond the three in the song.
    for (const Case c : {Case{50, 0}, Case{0, 64}, Case{0xFFFF, 0xFFFF}}) {
        SCOPED_TRACE(testing::Message() << "order " << c.order << " row " << c.row);
        EXPECT_EQ(ModuleLibrary::MusicSetPosition(Lib, c.order, c.row), 0);
        EXPECT_EQ(ModuleLibrary::ErrorText(Lib), "Invalid Playback Position");
    }
    EXPECT_LE(MaxDifference(Decode(176400), ReferenceRendering(path, 44100)), DitherSpread)
        << "a refused position changes nothing";
}

TEST_F(EngineTest, AmplificationScalesTheLevel) {
    const std::string path = WriteDemoModule(ModuleFormat::S3m);
    const double normal = Rms(ReferenceRendering(path, 2 * 44100));
    ASSERT_GT(normal, 1000);
    struct Case {
        int amount;
        double ratio;
    };
    // 150 is clamped to 100 by the binding.
    for (const Case c : {Case{50, 1.0}, Case{100, 2.0}, Case{25, 0.5}, Case{75, 1.5}, Case{150, 2.0}}) {
        SCOPED_TRACE(c.amount);
        Load(path);
        ASSERT_NE(ModuleLibrary::MusicSetAmplify(Lib, c.amount), 0) << ModuleLibrary::ErrorText(Lib);
        // The tolerance is 3% of the expected ratio, so the quiet cases are held as tightly as the
        // loud ones.
        EXPECT_NEAR(Rms(Decode(2 * 176400)) / normal, c.ratio, 0.03 * c.ratio);
    }
}

TEST_F(EngineTest, AmplificationZeroIsSilentAndTheNextModuleStartsAtTheDefault) {
    const std::string path = WriteDemoModule(ModuleFormat::S3m);
    Load(path);
    ASSERT_NE(ModuleLibrary::MusicSetAmplify(Lib, 0), 0);
    EXPECT_EQ(Rms(Decode(176400)), 0);
    // Leaves the amplification at double the default before the next load. Had it carried over,
    // the comparison with the plain rendering would fail.
    ASSERT_NE(ModuleLibrary::MusicSetAmplify(Lib, 100), 0);
    Load(path);
    EXPECT_LE(MaxDifference(Decode(176400), ReferenceRendering(path, 44100)), DitherSpread);
}

TEST_F(EngineTest, EngineRefusesAmplificationAboveTheScale) {
    Load(WriteDemoModule(ModuleFormat::S3m));
    // Goes past the binding, which clamps the amount to 100 and would never let 101 reach the
    // engine.
    auto setAmplify = reinterpret_cast<decltype(&BASSMOD_MusicSetAmplify)>(
        platform::LibraryFunction(Lib, "BASSMOD_MusicSetAmplify"));
    ASSERT_NE(setAmplify, nullptr);
    EXPECT_EQ(setAmplify(101), 0);
    EXPECT_EQ(ModuleLibrary::ErrorText(Lib), "An Illegal Parameter Was Specified");
    EXPECT_NE(setAmplify(100), 0);
}

TEST_F(EngineTest, PauseHoldsThePlaceAndPlayGoesOn) {
    const std::string path = WriteDemoModule(ModuleFormat::Xm);
    Load(path);
    auto heard = Decode(5 * BrowserBuffer);
    ASSERT_NE(ModuleLibrary::MusicPause(Lib), 0);
    EXPECT_EQ(Rms(Decode(BrowserBuffer)), 0) << "a paused module is silent";
    ASSERT_NE(ModuleLibrary::MusicPlay(Lib), 0);
    const auto after = Decode(5 * BrowserBuffer);
    heard.insert(heard.end(), after.begin(), after.end());
    // The silent buffer is not part of what was heard. Five buffers before and five after must
    // join into ten unbroken ones, which shows that the pause used up none of the song.
    EXPECT_LE(MaxDifference(heard, ReferenceRendering(path, 10 * BrowserBuffer / 4)), DitherSpread);
}

TEST_F(EngineTest, ModuleFromAnOffsetInMemoryOrInAFile) {
    const std::string module = WriteModule(ModuleFormat::It, DemoSong("Inside"));
    // The filler on both sides makes offset and length matter: reading from 0 would meet 100 bytes
    // of 'x' before the module, and the length leaves out the 50 bytes behind it.
    const std::string padded = std::string(100, 'x') + module + std::string(50, 'y');
    const std::string reference = WriteModuleFile("inside.it", module);
    const std::string file = WriteModuleFile("padded.bin", padded);
    const auto length = static_cast<std::uint32_t>(module.size());

    ASSERT_NE(ModuleLibrary::MusicLoad(Lib, 1, padded.data(), 100, length, LoopAndLength), 0);
    EXPECT_EQ(ModuleLibrary::MusicGetName(Lib), "Inside");
    EXPECT_LE(MaxDifference(Decode(176400), ReferenceRendering(reference, 44100)), DitherSpread);

    ASSERT_NE(ModuleLibrary::MusicLoad(Lib, 0, file.c_str(), 100, length, LoopAndLength), 0);
    EXPECT_EQ(ModuleLibrary::MusicGetName(Lib), "Inside");
    EXPECT_LE(MaxDifference(Decode(176400), ReferenceRendering(reference, 44100)), DitherSpread);
}

TEST_F(EngineTest, FreedModuleIsGone) {
    Load(WriteDemoModule(ModuleFormat::Mod));
    ASSERT_NE(ModuleLibrary::MusicFree(Lib), 0);
    // The failed decode sets the error that the next line reads, so the two stay together.
    EXPECT_TRUE(Decode(BrowserBuffer).empty());
    EXPECT_EQ(ModuleLibrary::ErrorText(Lib), "No Music");
    EXPECT_EQ(ModuleLibrary::MusicGetName(Lib), "");
    EXPECT_EQ(ModuleLibrary::MusicGetLength(Lib, 1), -1);
    // The engine stays initialised: the next load may follow at once.
    Load(WriteDemoModule(ModuleFormat::Mod));
    EXPECT_FALSE(Decode(BrowserBuffer).empty());
}

}  // namespace
}  // namespace torvtest
