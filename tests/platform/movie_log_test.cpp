// The developers' log of movies: a movie that cannot be loaded says why in torv.movie, with the
// media framework's own reason where it gave one, when the log is turned on, and prints nothing
// when it is not. The facility itself says why it is off.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/media/movies.h"
#include "sound_server.h"
#include "test_support.h"

namespace {

using torvtest::LoggedBy;

constexpr int Movie = 0;

// GStreamer reads its plugins once a process, so this case runs in a child where it finds none
// (with a registry of its own, so that a cached one hides nothing).
TEST(MovieLog, WithoutItsElementsTheFacilityIsOffAndSaysWhy) {
    if (std::getenv("TORV_MOVIE_CHILD")) {
        ASSERT_FALSE(platform::MovieFacilityReady());
        const std::string printed = LoggedBy("torv.movie=true", [] {
            platform::InitMovieFacility();
            EXPECT_FALSE(platform::LoadMovie(Movie, "/no/such/movie.avi"));
        });
        EXPECT_FALSE(platform::MovieFacilityReady());
        EXPECT_NE(printed.find("torv.movie: no movies: GStreamer has no element \"playbin\"\n"), std::string::npos)
            << printed;
        EXPECT_NE(printed.find("torv.movie: /no/such/movie.avi: not loaded, the movie facility is off\n"),
                  std::string::npos)
            << printed;
        return;
    }
    const torvtest::ProcessResult result = torvtest::RunProgram(
        {"/proc/self/exe", "--gtest_filter=MovieLog.WithoutItsElementsTheFacilityIsOffAndSaysWhy"},
        {"TORV_MOVIE_CHILD=1", "GST_PLUGIN_SYSTEM_PATH_1_0=/nonexistent", "GST_PLUGIN_PATH_1_0=/nonexistent",
         "GST_REGISTRY_1_0=" + torvtest::TemporaryDirectory() + "/registry.bin"},
        60);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

enum class Made { File, Folder, Nothing };

struct Refusal {
    const char* name;
    Made made;
    std::string bytes;   // of the file
    std::string logged;  // what the log says of it, after its path
    std::string unanswered = "";  // or this, where the framework may never answer
};

std::string Damaged(const std::string& head) {
    std::string bytes = head;
    for (int i = 0; i < 400; ++i) bytes += static_cast<char>((i * 37 + 11) & 0xff);
    return bytes;
}

std::vector<Refusal> Refusals() {
    return {
        // The framework's own words. GStreamer now and then gives no answer for this file (more
        // often on a busy machine): the load then waits out its time, and says so.
        {"a damaged AVI", Made::File, Damaged(std::string("RIFF\x40\0\0\0AVI LIST", 16)),
         ": the media framework refused it: Could not demultiplex stream.\n", ": its kind was not known after 5 s\n"},
        {"text named like a movie", Made::File, "not a movie at all, only some words",
         ": the media framework refused it: Could not determine type of stream.\n"},
        // The system's words, and the facility's own.
        {"a missing file", Made::Nothing, "", ": No such file or directory\n"},
        {"a folder named like a movie", Made::Folder, "", ": Is a directory\n"},
        {"an empty file", Made::File, "", ": the file is empty\n"},
    };
}

class MovieLogLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(torvtest::UsePrivateSoundServer());
        platform::InitMovieFacility();
    }
    void SetUp() override { ASSERT_TRUE(platform::MovieFacilityReady()); }
    void TearDown() override { platform::FreeMovie(Movie); }

    // What loading the case's file printed, and its path.
    std::pair<std::string, std::string> Load(const Refusal& c, const std::string& rules) {
        const std::string path = torvtest::TemporaryDirectory() + "/movie.avi";
        if (c.made == Made::Folder) std::filesystem::create_directory(path);
        if (c.made == Made::File) torvtest::WriteFile(path, c.bytes);
        const std::string printed = LoggedBy(rules, [&] { EXPECT_FALSE(platform::LoadMovie(Movie, path)); });
        return {path, printed};
    }
};

TEST_F(MovieLogLoad, TurnedOnItSaysWhyAMovieWasNotLoaded) {
    for (const Refusal& c : Refusals()) {
        SCOPED_TRACE(c.name);
        const auto [path, printed] = Load(c, "torv.*=true");
        const bool said = printed.find("torv.movie: " + path + c.logged) != std::string::npos ||
                          (!c.unanswered.empty() && printed.find("torv.movie: " + path + c.unanswered) != std::string::npos);
        EXPECT_TRUE(said) << printed;
    }
}

TEST_F(MovieLogLoad, OffByDefaultNothingIsPrinted) {
    for (const Refusal& c : Refusals()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c, "").second, "");
    }
}

}  // namespace
