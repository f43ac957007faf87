// The movie module's pipeline on the real framework and a private null sink: which of the ends it
// posts are the end of the place the movie was moved to. Files made by ffmpeg at run time.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include <QCoreApplication>

#include <gst/gst.h>

#include "platform/media/movies/pipeline.h"
#include "polling.h"
#include "sound_server.h"
#include "test_support.h"

namespace movie_module {

// What the tests need of the pipeline's inside: the element, to post on its bus what the framework
// posts, and the number its latest move was sent with.
class PipelineTesting {
public:
    static GstElement* Playbin(const Pipeline& pipeline) { return pipeline.playbin_; }
    static guint32 PlaceSeqnum(const Pipeline& pipeline) { return pipeline.placeSeqnum_.value_or(0); }
};

}  // namespace movie_module

namespace {

using namespace torvtest;
using movie_module::Pipeline;
using movie_module::PipelineTesting;

struct Kind {
    const char* name;
    const char* file;
    const char* ffmpegArguments;
};

const Kind Kinds[] = {
    {"mpg", "clip.mpg",
     "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=1000:sample_rate=44100 -ac 2 -t 2 "
     "-c:v mpeg1video -b:v 200k -c:a mp2 -b:a 64k -muxpreload 0 -muxdelay 0"},
    {"avi", "clip.avi",
     "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=1000:sample_rate=44100 -ac 2 -t 2 "
     "-c:v mpeg4 -q:v 8 -c:a pcm_s16le -ar 44100"},
    {"mp3", "song.mp3", "-f lavfi -i sine=frequency=1000:sample_rate=44100 -ac 2 -t 2 -c:a libmp3lame -b:a 64k"},
    {"wav", "sound.wav", "-f lavfi -i sine=frequency=1000:sample_rate=44100 -ac 2 -t 2 -c:a pcm_s16le"},
};

std::ostream& operator<<(std::ostream& out, const Kind& kind) { return out << kind.name; }

std::string Make(const Kind& kind) {
    const std::string path = TemporaryDirectory() + "/" + kind.file;
    const std::string command = std::string("ffmpeg -nostdin -hide_banner -loglevel fatal -y ") +
                                kind.ffmpegArguments + " '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return "file://" + path;
}

class PipelineEnds : public ::testing::TestWithParam<Kind> {
protected:
    static void SetUpTestSuite() {
        std::string failure;
        ASSERT_FALSE(PrivateSoundServer(&failure).empty()) << failure;
        ASSERT_TRUE(UsePrivateSoundServer());
        gst_init(nullptr, nullptr);
    }
    // Reads the bus until `done` holds.
    static bool ReadUntil(Pipeline& pipeline, const std::function<bool()>& done) {
        return PollUntil([&] {
            pipeline.ReadMessages();
            return done();
        });
    }
};

// A sink that reaches the end just as the pipeline is paused leaves that end with the pipeline,
// which posts it again when it next plays: after a move, the end carries the number of the move
// before. It is not the end of the place moved to, where the movie plays on to its own end.
TEST_P(PipelineEnds, AnEndFromBeforeTheLatestMoveIsNotTheEndOfThePlaceMovedTo) {
    // The picture is timed as the preview's would be, and shown nowhere.
    GstElement* pictures = gst_element_factory_make("fakesink", nullptr);
    ASSERT_NE(pictures, nullptr);
    g_object_set(pictures, "sync", TRUE, nullptr);
    Pipeline pipeline(Make(GetParam()), pictures, false);
    ASSERT_TRUE(pipeline.Made());
    pipeline.Pause();
    ASSERT_TRUE(ReadUntil(pipeline, [&] { return pipeline.Ready() || !pipeline.Failure().empty(); }));
    ASSERT_EQ(pipeline.Failure(), "");
    const std::int64_t duration = pipeline.DurationMs();
    ASSERT_GT(duration, 1000);

    // Near the end, played to it: the end of the place moved to counts.
    pipeline.Seek(duration * 9 / 10);
    pipeline.Play();
    ASSERT_TRUE(ReadUntil(pipeline, [&] { return pipeline.Ended() || !pipeline.Failure().empty(); }))
        << "the end of the place moved to";
    ASSERT_EQ(pipeline.Failure(), "");
    const guint32 nearTheEnd = PipelineTesting::PlaceSeqnum(pipeline);

    // Back to the start, and the end from near the end posted again as the pipeline plays.
    pipeline.Pause();
    pipeline.Seek(0);
    ASSERT_TRUE(ReadUntil(pipeline, [&] { return pipeline.Ready(); }));
    GstMessage* stale = gst_message_new_eos(GST_OBJECT(PipelineTesting::Playbin(pipeline)));
    gst_message_set_seqnum(stale, nearTheEnd);
    gst_element_post_message(PipelineTesting::Playbin(pipeline), stale);
    pipeline.Play();
    ASSERT_TRUE(ReadUntil(pipeline, [&] { return pipeline.Ended() || pipeline.PositionMs() > duration / 2; }));
    EXPECT_FALSE(pipeline.Ended()) << "ended by the end of the place moved away from";

    // It plays on to its own end.
    EXPECT_TRUE(ReadUntil(pipeline, [&] { return pipeline.Ended(); })) << "the end of the start's play";
}

INSTANTIATE_TEST_SUITE_P(Files, PipelineEnds, ::testing::ValuesIn(Kinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
