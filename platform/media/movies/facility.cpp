#include "facility.h"

#include <gst/gst.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include <QTimer>

#include "host.h"
#include "picture.h"
#include "pipeline.h"
#include "source.h"

namespace movie_module {
namespace {

using Clock = std::chrono::steady_clock;

// The elements every movie's pipeline is built from; the decoders each file needs are looked for
// when it is opened, and a file without one is refused then.
constexpr const char* ElementsMoviesUse[] = {"playbin", "uridecodebin", "decodebin", "typefind", "filesrc", "queue",
                                             "audioconvert", "audioresample", "volume", "autoaudiosink",
                                             "videoconvert", "videoscale", "capsfilter", "fakesink"};

bool CheckGStreamer() {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        qCWarning(MovieLog, "no movies: GStreamer could not be started: %s",
                  error && error->message ? error->message : "no reason given");
        if (error) g_error_free(error);
        return false;
    }
    for (const char* element : ElementsMoviesUse) {
        GstElementFactory* factory = gst_element_factory_find(element);
        if (!factory) {
            qCWarning(MovieLog, "no movies: GStreamer has no element \"%s\"", element);
            return false;
        }
        gst_object_unref(factory);
    }
    return true;
}

std::shared_future<bool> g_check;  // invalid until the first question

// GStreamer's plugins that movies and clips are built from. The first load would read and link
// each of them (libav's decoders most of all); the browser has them loaded ahead on a thread of
// their own. One that is not installed is passed over: a file that needs it fails as before.
constexpr const char* PluginsMoviesUse[] = {
    "coreelements", "playback",    "typefindfunctions", "autodetect",    "pulseaudio", "audioconvert",
    "audioresample", "volume",     "videoconvertscale", "videoconvert",  "videoscale", "ximagesink",
    "xvimagesink",   "avi",        "wavparse",          "mpegpsdemux",   "audioparsers", "videoparsersbad",
    "mpg123",        "libav"};

bool LoadPlugins(std::shared_future<bool> check) {
    if (!check.get()) return false;
    for (const char* name : PluginsMoviesUse)
        if (GstPlugin* plugin = gst_plugin_load_by_name(name)) gst_object_unref(plugin);
    return true;
}

// A tenth of a second of stereo silence as a WAV file: what the warm-up plays.
std::vector<std::uint8_t> SilentClip() {
    constexpr std::uint32_t rate = 44100, channels = 2, bytesPerFrame = channels * 2, frames = rate / 10;
    constexpr std::uint32_t dataBytes = frames * bytesPerFrame;
    std::vector<std::uint8_t> bytes;
    const auto text = [&](const char* four) { bytes.insert(bytes.end(), four, four + 4); };
    const auto number = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    text("RIFF");
    number(36 + dataBytes, 4);
    text("WAVE");
    text("fmt ");
    number(16, 4);
    number(1, 2);  // PCM
    number(channels, 2);
    number(rate, 4);
    number(rate * bytesPerFrame, 4);
    number(bytesPerFrame, 2);
    number(16, 2);
    text("data");
    number(dataBytes, 4);
    bytes.resize(bytes.size() + dataBytes, 0);
    return bytes;
}

// The warm-up, in steps on a timer so that the event loop goes on.
struct WarmUp {
    enum class Step { Off, Check, Plugins, Player, Done } step = Step::Off;
    std::future<bool> plugins;
    std::optional<MovieSource> silence;
    std::unique_ptr<Pipeline> player;
    Clock::time_point deadline;
    QTimer* ticks = nullptr;  // made on first use, on the GUI thread; never freed
};
WarmUp g_warmUp;

// Long enough for a cold framework on a busy machine; a warm-up that takes longer is let go.
constexpr auto WarmUpTimeout = std::chrono::seconds(5);

bool StartWarmUpPlayer() {
    // The picture's side on this thread: the window X sinks draw in before they are shown, and
    // which X sink the display takes.
    HiddenXWindow();
    Picture::Make();
    const std::vector<std::uint8_t> clip = SilentClip();
    g_warmUp.silence = MovieSource::InMemory(clip.data(), clip.size());
    if (!g_warmUp.silence) return false;
    g_warmUp.player = std::make_unique<Pipeline>(g_warmUp.silence->Address(), nullptr, true);
    if (!g_warmUp.player->Made()) return false;
    g_warmUp.player->Play();
    g_warmUp.deadline = Clock::now() + WarmUpTimeout;
    return true;
}

void WarmUpTick() {
    switch (g_warmUp.step) {
    case WarmUp::Step::Check:
        if (g_check.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        if (!g_check.get()) return EndWarmUp();
        g_warmUp.step = WarmUp::Step::Plugins;
        return;
    case WarmUp::Step::Plugins:
        if (g_warmUp.plugins.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        if (!g_warmUp.plugins.get() || !StartWarmUpPlayer()) return EndWarmUp();
        g_warmUp.step = WarmUp::Step::Player;
        return;
    case WarmUp::Step::Player:
        g_warmUp.player->ReadMessages();
        if (g_warmUp.player->Ended() || !g_warmUp.player->Failure().empty() || Clock::now() >= g_warmUp.deadline)
            EndWarmUp();
        return;
    default: return EndWarmUp();
    }
}

}  // namespace

void StartFacilityCheck() {
    if (!g_check.valid()) g_check = std::async(std::launch::async, CheckGStreamer).share();
}

bool FacilityOn() { return g_check.valid() && g_check.get(); }

void StartWarmUp() {
    if (g_warmUp.step != WarmUp::Step::Off) return;
    if (!g_check.valid()) return EndWarmUp();
    g_warmUp.plugins = std::async(std::launch::async, LoadPlugins, g_check);
    g_warmUp.step = WarmUp::Step::Check;
    if (!g_warmUp.ticks) {
        g_warmUp.ticks = new QTimer;
        QObject::connect(g_warmUp.ticks, &QTimer::timeout, WarmUpTick);
    }
    g_warmUp.ticks->start(10);
}

void EndWarmUp() {
    if (g_warmUp.ticks) g_warmUp.ticks->stop();
    g_warmUp.player.reset();
    g_warmUp.silence.reset();
    g_warmUp.step = WarmUp::Step::Done;
}

}  // namespace movie_module
