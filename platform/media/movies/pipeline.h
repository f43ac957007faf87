// One movie on GStreamer's playbin: its file opened into a pipeline, which reports through its bus;
// the bus is read on the GUI thread whenever the movie is asked about, and its place and length
// come from the framework's queries, in milliseconds.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <optional>
#include <string>

namespace movie_module {

// The picture as the decoder delivers it; -1 and 0 where it is not known.
struct VideoFormat {
    int width = -1, height = -1;
    double frameRate = 0;
};

class Pipeline {
public:
    // `videoSink` (which the pipeline takes a reference of) shows the picture; without one, only
    // the sound is played. At full volume, or silent when `muted`. Nothing happens until Pause or
    // Play.
    Pipeline(const std::string& address, GstElement* videoSink, bool muted);
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // False when the framework could not make its player.
    bool Made() const { return playbin_ != nullptr; }

    // Reads what the pipeline has reported since the last call.
    void ReadMessages();
    // Paused with its frame decoded and its sound ready: after the first Pause of the pipeline,
    // and again after each move.
    bool Ready() const { return ready_; }
    // The end of the file has been played.
    bool Ended() const { return ended_; }
    // The framework's own reason for refusing the file or breaking off; empty while there is none.
    const std::string& Failure() const { return failure_; }

    bool HasVideo() const;
    bool HasAudio() const;
    VideoFormat Video() const;
    std::int64_t DurationMs() const;  // -1 while not known
    std::int64_t PositionMs() const;  // -1 while not known

    void Play();
    void Pause();
    // A flushing move to the exact place; a paused pipeline gets Ready again there.
    void Seek(std::int64_t ms);
    // Back to the beginning, paused, with the file opened anew and a new stream on the sound
    // server; Ready again once the first frame is decoded. What the pipeline reported before is
    // dropped with the run it came from.
    void Restart();
    // A move of a playing pipeline: it starts anew as Restart does, moves to the place once its
    // first frame is ready, and plays on from there once that is ready; its position is the
    // place meanwhile. Messages are read as the movie is asked about, and each step is taken then.
    void RestartAt(std::int64_t ms);
    void SetVolume(double linear);

private:
    friend class PipelineTesting;
    static GstBusSyncReply Posted(GstBus* bus, GstMessage* message, gpointer self);

    GstElement* playbin_ = nullptr;
    GstBus* bus_ = nullptr;
    bool ready_ = false;
    bool ended_ = false;
    std::string failure_;
    // The sequence number of the latest move, which the framework gives the end of the place moved
    // to; none before the first move.
    std::optional<guint32> placeSeqnum_;
    // A RestartAt under way: the place still to move to once the restart is ready, then whether
    // the move is made and the play waits for it.
    std::optional<std::int64_t> placeAfterRestart_;
    bool playOncePlaced_ = false;

    bool Move(std::int64_t ms);  // false when refused
    void AllReady();
};

}  // namespace movie_module
