#include "pipeline.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

namespace movie_module {
namespace {

// playbin's flags (GstPlayFlags of its plugin): the picture, the sound, and the volume applied by
// the pipeline itself rather than by the sound server's stream. No subtitles, no visualisation,
// no colour balance or deinterlacing, which would each add elements to every pipeline.
constexpr guint PlayVideo = 1u << 0, PlayAudio = 1u << 1, PlaySoftVolume = 1u << 4;

}  // namespace

// On a streaming thread, as each message is posted: the GUI thread, which reads the bus when it
// looks, is woken to look now.
GstBusSyncReply Pipeline::Posted(GstBus*, GstMessage*, gpointer) {
    if (QCoreApplication* application = QCoreApplication::instance())
        if (QAbstractEventDispatcher* dispatcher = application->thread()->eventDispatcher()) dispatcher->wakeUp();
    return GST_BUS_PASS;
}

Pipeline::Pipeline(const std::string& address, GstElement* videoSink, bool muted) {
    playbin_ = gst_element_factory_make("playbin", nullptr);
    if (!playbin_) return;
    gst_object_ref_sink(playbin_);
    const guint flags = PlayAudio | PlaySoftVolume | (videoSink ? PlayVideo : 0u);
    g_object_set(playbin_, "uri", address.c_str(), "flags", flags, "volume", muted ? 0.0 : 1.0, "mute",
                 muted ? TRUE : FALSE, nullptr);
    if (videoSink) g_object_set(playbin_, "video-sink", videoSink, nullptr);
    bus_ = gst_element_get_bus(playbin_);
    gst_bus_set_sync_handler(bus_, Posted, this, nullptr);
}

Pipeline::~Pipeline() {
    if (!playbin_) return;
    // Stops the streaming threads before anything they call into goes away.
    gst_element_set_state(playbin_, GST_STATE_NULL);
    if (bus_) gst_object_unref(bus_);
    gst_object_unref(playbin_);
}

void Pipeline::ReadMessages() {
    if (!bus_) return;
    while (GstMessage* message = gst_bus_pop(bus_)) {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR:
            if (failure_.empty()) {
                GError* error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                failure_ = error && error->message ? error->message : "no reason given";
                if (error) g_error_free(error);
            }
            break;
        // An end that carries an earlier move's number is that of a place moved away from. The
        // pipeline posts one again when it next plays if a sink reached that end while the
        // pipeline was being paused: the move in between does not clear it.
        case GST_MESSAGE_EOS:
            ended_ = ended_ || !placeSeqnum_ || gst_message_get_seqnum(message) == *placeSeqnum_;
            break;
        case GST_MESSAGE_ASYNC_DONE: AllReady(); break;
        default: break;
        }
        gst_message_unref(message);
    }
}

bool Pipeline::HasVideo() const {
    gint streams = 0;
    if (playbin_) g_object_get(playbin_, "n-video", &streams, nullptr);
    return streams > 0;
}

bool Pipeline::HasAudio() const {
    gint streams = 0;
    if (playbin_) g_object_get(playbin_, "n-audio", &streams, nullptr);
    return streams > 0;
}

VideoFormat Pipeline::Video() const {
    VideoFormat format;
    GstPad* pad = nullptr;
    if (playbin_) g_signal_emit_by_name(playbin_, "get-video-pad", 0, &pad);
    if (!pad) return format;
    if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
        const GstStructure* structure = gst_caps_get_structure(caps, 0);
        int width = 0, height = 0, numerator = 0, denominator = 0;
        if (gst_structure_get_int(structure, "width", &width) && gst_structure_get_int(structure, "height", &height) &&
            width > 0 && height > 0) {
            format.width = width;
            format.height = height;
        }
        if (gst_structure_get_fraction(structure, "framerate", &numerator, &denominator) && numerator > 0 &&
            denominator > 0)
            format.frameRate = static_cast<double>(numerator) / denominator;
        gst_caps_unref(caps);
    }
    gst_object_unref(pad);
    return format;
}

std::int64_t Pipeline::DurationMs() const {
    gint64 ns = -1;
    if (!playbin_ || !gst_element_query_duration(playbin_, GST_FORMAT_TIME, &ns) || ns < 0) return -1;
    return ns / GST_MSECOND;
}

std::int64_t Pipeline::PositionMs() const {
    if (placeAfterRestart_) return *placeAfterRestart_;
    gint64 ns = -1;
    if (!playbin_ || !gst_element_query_position(playbin_, GST_FORMAT_TIME, &ns) || ns < 0) return -1;
    return ns / GST_MSECOND;
}

void Pipeline::Play() {
    ended_ = false;
    if (placeAfterRestart_ || playOncePlaced_) {
        playOncePlaced_ = true;
        return;
    }
    if (playbin_) gst_element_set_state(playbin_, GST_STATE_PLAYING);
}

void Pipeline::Pause() {
    playOncePlaced_ = false;
    if (playbin_) gst_element_set_state(playbin_, GST_STATE_PAUSED);
}

void Pipeline::Seek(std::int64_t ms) {
    // Still starting anew: the place it moves to once ready is the new one.
    if (placeAfterRestart_) {
        placeAfterRestart_ = ms;
        return;
    }
    Move(ms);
}

// The first frame is ready where the pipeline was put: a RestartAt takes its next step.
void Pipeline::AllReady() {
    if (placeAfterRestart_) {
        const std::int64_t ms = *placeAfterRestart_;
        placeAfterRestart_.reset();
        if (Move(ms)) return;
    }
    ready_ = true;
    if (!playOncePlaced_) return;
    playOncePlaced_ = false;
    gst_element_set_state(playbin_, GST_STATE_PLAYING);
}

bool Pipeline::Move(std::int64_t ms) {
    if (!playbin_) return false;
    ready_ = false;
    ended_ = false;
    GstEvent* seek = gst_event_new_seek(1.0, GST_FORMAT_TIME,
                                        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        GST_SEEK_TYPE_SET, ms * GST_MSECOND, GST_SEEK_TYPE_NONE, -1);
    const guint32 seqnum = gst_event_get_seqnum(seek);
    // A move refused leaves the pipeline playing on where it was, towards that place's end.
    if (!gst_element_send_event(playbin_, seek)) return false;
    placeSeqnum_ = seqnum;
    return true;
}

// A stream that the sound server's client library has paused and started again within a few
// milliseconds (a pause, a move and a play in a row, or a flushing move of a playing pipeline,
// which pauses the sink for the flush) can report a time that jumps to the far future and stays
// there; the pipeline keeps to its clock, and the movie neither sounds nor moves. Through READY
// the sink closes that stream and opens a new one.
void Pipeline::Restart() {
    if (!playbin_) return;
    // Returns once the streaming threads have stopped: nothing of the old run is posted after.
    gst_element_set_state(playbin_, GST_STATE_READY);
    gst_bus_set_flushing(bus_, TRUE);
    gst_bus_set_flushing(bus_, FALSE);
    ready_ = false;
    ended_ = false;
    failure_.clear();
    placeSeqnum_.reset();
    placeAfterRestart_.reset();
    playOncePlaced_ = false;
    gst_element_set_state(playbin_, GST_STATE_PAUSED);
}

void Pipeline::RestartAt(std::int64_t ms) {
    if (!playbin_) return;
    Restart();
    placeAfterRestart_ = ms;
    playOncePlaced_ = true;
}

void Pipeline::SetVolume(double linear) {
    if (playbin_) g_object_set(playbin_, "volume", linear, nullptr);
}

}  // namespace movie_module
