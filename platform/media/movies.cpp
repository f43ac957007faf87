#include "movies.h"

#include <dlfcn.h>
#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QAudioOutput>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

#include "platform/core/log.h"
#include "platform/core/object_table.h"
#include "platform/core/release_order.h"
#include "platform/sys/packs.h"
#include "platform/sys/regular_files.h"
#include "platform/ui/window_internals.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a cold media framework to open a file, short enough that a file that never
// becomes ready is given up on before the user wonders.
constexpr auto LoadTimeout = std::chrono::seconds(5);
// How long a movie whose position has reached its length is left to stop by itself.
constexpr auto EndGrace = std::chrono::seconds(1);

// The picture area: paints the player's latest frame scaled to its own size. An ordinary widget,
// so it stays below the window's drawing surface and is clipped like any other child.
class MovieArea : public QWidget {
public:
    MovieArea() { setAttribute(Qt::WA_OpaquePaintEvent); }
    QVideoFrame latest;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QImage picture = latest.isValid() ? latest.toImage() : QImage();
        if (picture.isNull())
            painter.fillRect(rect(), Qt::black);
        else
            painter.drawImage(rect(), picture);
    }
};

// The bytes of an entry of a pack as an anonymous file in memory: the framework opens it by its
// /proc/self/fd path and reads it as any file, seeking where it likes; nothing is on disk. (The
// toolkit's own way in from memory, a QIODevice, feeds GStreamer's appsrc by queued calls; in its
// random-access mode a seek and the data that follows it can cross, and an AVI, whose index is
// read from its end, then ends at once or never moves from its start.)
class MemoryFile {
public:
    MemoryFile() = default;
    ~MemoryFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // False, with errno set, when the file cannot be made or filled.
    bool Fill(const std::vector<std::uint8_t>& bytes) {
        fd_ = ::memfd_create("torv-pack-entry", MFD_CLOEXEC);
        if (fd_ < 0) return false;
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return false;
            done += static_cast<std::size_t>(wrote);
        }
        return true;
    }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_ = -1;
};

struct Movie {
    // Members go in reverse order: the player before its sink, its sound output and the file in
    // memory it reads.
    std::unique_ptr<MemoryFile> memory;
    QAudioOutput audio;
    QVideoSink sink;
    QMediaPlayer player;
    // Owned by the movie, but a child of a window once shown, and closing that window takes it.
    QPointer<MovieArea> area;
    QVideoFrameFormat firstFrame;  // size and frame rate as the decoder delivers them
    double frameRate = 0;          // 0: positions are milliseconds
    qint64 durationMs = 0;
    int duration = 0;              // in the position unit
    int width = -1, height = -1;
    QRect placement;
    // Right after a start the framework reports where its decoding has got to, up to half a
    // second ahead of what has been played; until that figure first moves, the movie is where it
    // was started.
    bool starting = false;
    qint64 startReported = -1;
    int startPosition = 0;
    // When the position was first seen at the end while the framework still played.
    std::optional<Clock::time_point> endSeen;
    // Paused at the beginning with its first frame decoded, as the load leaves a movie with a
    // picture: stopped, to the program. A play from here starts at once; one after the
    // framework's stop builds its pipeline again, which takes the sound most of a second.
    bool prerolled = false;
    // The latest frame while no picture area showed it: after the load, the first frame, which
    // the first play shows at once instead of black until the framework delivers it again.
    QVideoFrame unshown;
    bool showingLoadsFrame = false;  // that frame is in the picture area, and no later one yet

    void Started(int position) {
        starting = true;
        startReported = -1;
        startPosition = position;
        endSeen.reset();
    }
    // Stopped to the program while the framework is not: paused on the load's first frame, or at
    // the end before the framework has stopped by itself.
    bool ReadsAsStopped() const { return prerolled || endSeen.has_value(); }
    // Playing from a start at the beginning, and not yet moved from it.
    bool StillAtTheStart() const {
        if (player.playbackState() != QMediaPlayer::PlayingState || !starting || startPosition != 0) return false;
        return player.position() == (startReported < 0 ? 0 : startReported);
    }

    Movie() {
        QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [this](const QVideoFrame& frame) {
            if (!frame.isValid()) return;
            if (firstFrame.frameWidth() <= 0) firstFrame = frame.surfaceFormat();
            if (area) {
                area->latest = frame;
                area->update();
                showingLoadsFrame = false;
            } else {
                unshown = frame;
            }
        });
    }
    ~Movie() {
        player.stop();
        delete area.data();
    }

    MovieArea& Area() {
        if (!area) area = new MovieArea;
        return *area;
    }
    int ToUnit(qint64 ms) const {
        const double value = frameRate > 0 ? std::round(static_cast<double>(ms) * frameRate / 1000.0)
                                           : static_cast<double>(ms);
        return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(INT_MAX)));
    }
    qint64 ToMilliseconds(int position) const {
        if (frameRate <= 0) return position;
        return std::llround(static_cast<double>(position) * 1000.0 / frameRate);
    }
};

NumberedTable<Movie> g_movies;

// The facility is checked in two halves, so that no mode waits for it at start: GStreamer and its
// elements on a thread of its own from start-up on (GStreamer alone touches nothing of the
// toolkit), and a probe player, which needs the GUI thread, when the facility is first asked
// about: the viewer and the player never ask, the browser when it opens its first movie.
enum class Facility { Off, Checking, On };
Facility g_facility = Facility::Off;
std::string g_backend;
std::shared_future<bool> g_gstreamerCheck;  // invalid when the backend is not GStreamer
std::uint32_t g_volume = 0xffff'ffffu;  // as the wave-out device was last set

// The toolkit's volume is linear, as the wave-out levels are.
void ApplyVolume(Movie& movie) {
    const std::uint32_t louder = std::max(g_volume & 0xffffu, g_volume >> 16);
    movie.audio.setVolume(static_cast<float>(louder) / 65535.0f);
}
// Bumped by every load and free of a number: a load that finds its number changed after waiting
// was overtaken by the program (a callback freed or reloaded it meanwhile) and gives up.
std::map<int, unsigned> g_generation;

// Runs the event loop, so that messages keep being dispatched, until `done` holds or `deadline`
// passes or the load was overtaken.
bool WaitUntil(const std::function<bool()>& done, Clock::time_point deadline, int n, unsigned generation) {
    QTimer wake;  // the loop sleeps until an event arrives; this one comes regularly
    wake.start(10);
    while (g_generation[n] == generation) {
        if (done()) return true;
        if (Clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return false;
}

bool Failed(const QMediaPlayer& player) {
    return player.error() != QMediaPlayer::NoError || player.mediaStatus() == QMediaPlayer::InvalidMedia;
}

bool Opened(const QMediaPlayer& player) {
    const auto status = player.mediaStatus();
    return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
           status == QMediaPlayer::BufferingMedia;
}

// The frame rate the container states, 0 when it states none.
double StatedFrameRate(const QMediaPlayer& player) {
    double rate = player.metaData().value(QMediaMetaData::VideoFrameRate).toDouble();
    const auto tracks = player.videoTracks();
    const int active = player.activeVideoTrack();
    if (rate <= 0 && active >= 0 && active < tracks.size())
        rate = tracks[active].value(QMediaMetaData::VideoFrameRate).toDouble();
    return rate > 0 && std::isfinite(rate) ? rate : 0;
}

// The framework's own reason for refusing the file, for the developers' log.
void LogRefusal(const QMediaPlayer& player, const std::string& path) {
    const QString reason = !player.errorString().isEmpty() ? player.errorString()
                           : player.mediaStatus() == QMediaPlayer::InvalidMedia ? QStringLiteral("invalid media")
                                                                                : QStringLiteral("no reason given");
    qCWarning(MovieLog, "%s: the media framework refused it: %s", path.c_str(), qUtf8Printable(reason));
}

// Why a load gave up waiting: overtaken by the program (no failure, nothing to say) or not ready
// in time.
void LogWait(const QMediaPlayer& player, const std::string& path, const char* waitingFor, int n,
             unsigned generation) {
    if (g_generation[n] != generation) return;
    qCWarning(MovieLog, "%s: %s not known after %lld s (media status %d)", path.c_str(), waitingFor,
              static_cast<long long>(LoadTimeout.count()), static_cast<int>(player.mediaStatus()));
}

// A file:// address that keeps the path's bytes exactly, whatever their encoding.
QUrl FileAddress(const std::string& path) {
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(path, error).string();
    const QByteArray bytes(absolute.data(), static_cast<qsizetype>(absolute.size()));
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

// Opens the file, or the entry of a pack in `movie.memory`, into `movie` and learns its duration,
// picture size and frame rate. False for a file the framework refuses, one that holds neither
// sound nor picture, or one that does not become ready in time.
bool Open(Movie& movie, const std::string& path, int n, unsigned generation) {
    const auto deadline = Clock::now() + LoadTimeout;
    QMediaPlayer& player = movie.player;
    ApplyVolume(movie);
    player.setAudioOutput(&movie.audio);
    player.setVideoOutput(&movie.sink);
    player.setSource(FileAddress(movie.memory ? movie.memory->Path() : path));
    if (!WaitUntil([&] { return Failed(player) || Opened(player); }, deadline, n, generation)) {
        LogWait(player, path, "its kind was", n, generation);
        return false;
    }
    if (Failed(player)) {
        LogRefusal(player, path);
        return false;
    }
    if (!player.hasVideo() && !player.hasAudio()) {
        qCWarning(MovieLog, "%s: holds neither sound nor picture", path.c_str());
        return false;
    }
    if (!WaitUntil([&] { return Failed(player) || player.duration() > 0; }, deadline, n, generation)) {
        LogWait(player, path, "its length was", n, generation);
        return false;
    }
    if (Failed(player)) {
        LogRefusal(player, path);
        return false;
    }

    if (player.hasVideo()) {
        // Not every container states its picture size and frame rate; pausing makes the decoder
        // deliver the first frame, which carries both, without a sound.
        player.pause();
        WaitUntil([&] { return Failed(player) || movie.firstFrame.frameWidth() > 0; }, deadline, n, generation);
        if (g_generation[n] != generation) return false;
        if (Failed(player)) {
            LogRefusal(player, path);
            return false;
        }
        movie.prerolled = true;
        const QVideoFrameFormat& first = movie.firstFrame;
        QSize size = first.frameWidth() > 0 ? first.frameSize()
                                       : player.metaData().value(QMediaMetaData::Resolution).toSize();
        if (size.width() > 0 && size.height() > 0) {
            movie.width = size.width();
            movie.height = size.height();
        }
        movie.frameRate = StatedFrameRate(player);
        if (movie.frameRate <= 0 && first.frameRate() > 0 && std::isfinite(first.frameRate()))
            movie.frameRate = first.frameRate();
    }
    movie.durationMs = player.duration();
    movie.duration = std::max(1, movie.ToUnit(movie.durationMs));
    return true;
}

// Constructing a media player without a usable backend is no error the toolkit reports: with no
// backend plugin it aborts the process, and the GStreamer backend without GStreamer's own plugins
// crashes. So the facility first looks for both.
std::string MediaBackendName() {
    const QByteArray chosen = qgetenv("QT_MEDIA_BACKEND");
    return chosen.isEmpty() ? std::string("gstreamer") : chosen.toStdString();
}

bool HaveBackendPlugin(const std::string& backend) {
    const QString file = QString::fromStdString("/multimedia/lib" + backend + "mediaplugin.so");
    for (const QString& folder : QCoreApplication::libraryPaths())
        if (QFileInfo::exists(folder + file)) return true;
    qCWarning(MovieLog, "no movies: no media backend plugin %s in %s", qUtf8Printable(file),
              qUtf8Printable(QCoreApplication::libraryPaths().join(QLatin1Char(':'))));
    return false;
}

// The GStreamer elements the toolkit's player is built from, looked up in GStreamer's registry.
bool HaveGStreamerElements() {
    void* library = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        qCWarning(MovieLog, "no movies: %s", dlerror());
        return false;
    }
    using InitCheck = int (*)(int*, char***, void**);
    using FactoryFind = void* (*)(const char*);
    using Unref = void (*)(void*);
    auto initCheck = reinterpret_cast<InitCheck>(dlsym(library, "gst_init_check"));
    auto factoryFind = reinterpret_cast<FactoryFind>(dlsym(library, "gst_element_factory_find"));
    auto unref = reinterpret_cast<Unref>(dlsym(library, "gst_object_unref"));
    bool present = initCheck && factoryFind && unref && initCheck(nullptr, nullptr, nullptr);
    if (!present) qCWarning(MovieLog, "no movies: GStreamer could not be started");
    for (const char* element : {"queue", "identity", "typefind", "decodebin", "uridecodebin", "audioconvert",
                                "audioresample", "volume", "autoaudiosink", "videoconvert", "videoscale"}) {
        if (!present) break;
        void* factory = factoryFind(element);
        present = factory != nullptr;
        if (factory) unref(factory);
        else qCWarning(MovieLog, "no movies: GStreamer has no element \"%s\"", element);
    }
    // GStreamer stays loaded: the toolkit's backend uses the same library.
    return present;
}

void Rewind(Movie& movie) {
    movie.prerolled = false;
    movie.player.stop();
    if (movie.player.position() != 0) movie.player.setPosition(0);
}

}  // namespace

void InitMovieFacility() {
    if (g_facility == Facility::On || g_facility == Facility::Checking) return;
    g_facility = Facility::Off;
    g_backend = MediaBackendName();
    if (!HaveBackendPlugin(g_backend)) return;
    g_gstreamerCheck = g_backend == "gstreamer" ? std::async(std::launch::async, HaveGStreamerElements)
                                                : std::future<bool>();
    g_facility = Facility::Checking;
}

bool MovieFacilityReady() {
    if (g_facility == Facility::Checking) {
        // The probe player goes last: the toolkit's backend starts GStreamer itself, and a
        // GStreamer without its elements would crash it.
        const bool elements = !g_gstreamerCheck.valid() || g_gstreamerCheck.get();
        bool available = false;
        if (elements) {
            QMediaPlayer probe;
            available = probe.isAvailable();
            if (!available) qCWarning(MovieLog, "no movies: the media backend %s is not available", g_backend.c_str());
        }
        g_facility = available ? Facility::On : Facility::Off;
    }
    return g_facility == Facility::On;
}

namespace {

// GStreamer's plugins that movies and clips are built from. The first load would read and link
// each of them (libav's decoders most of all); the browser has them loaded ahead on a thread of
// their own. One that is not installed is passed over: a file that needs it fails as before.
constexpr const char* PluginsMoviesUse[] = {
    "coreelements", "playback", "typefindfunctions", "autodetect", "pulseaudio", "audioconvert",
    "audioresample", "volume", "videoconvertscale", "videoconvert", "videoscale", "avi", "wavparse", "mpegpsdemux",
    "audioparsers", "videoparsersbad", "mpg123", "libav"};

// `check` is the facility's check of GStreamer (a copy of it, for this thread), which has started
// GStreamer or found it unusable.
bool LoadGStreamerPlugins(std::shared_future<bool> check) {
    if (!check.get()) return false;
    void* library = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!library) return false;
    using LoadByName = void* (*)(const char*);
    using Unref = void (*)(void*);
    auto loadByName = reinterpret_cast<LoadByName>(dlsym(library, "gst_plugin_load_by_name"));
    auto unref = reinterpret_cast<Unref>(dlsym(library, "gst_object_unref"));
    if (loadByName && unref) {
        for (const char* name : PluginsMoviesUse)
            if (void* plugin = loadByName(name)) unref(plugin);
    }
    dlclose(library);
    return true;
}

// A tenth of a second of stereo silence as a WAV file: what the warm-up opens.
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

// The warm-up, in steps on a timer so that the event loop goes on: the plugins load on their
// thread while the probe player is made on this one; then one muted player opens the silent clip
// and plays it to its end, which sets up the framework's pipeline, its sound output and the
// connection to the sound server, and is freed. Ended for good by the first load, which then
// finds whatever has been done so far.
struct WarmUp {
    enum class Step { Off, Check, Plugins, Player, Done } step = Step::Off;
    std::future<bool> plugins;
    std::unique_ptr<Movie> player;
    Clock::time_point deadline;
    QTimer* ticks = nullptr;  // made on first use, on the GUI thread; never freed
};
WarmUp g_warmUp;

void EndWarmUp() {
    if (g_warmUp.ticks) g_warmUp.ticks->stop();
    g_warmUp.player.reset();
    g_warmUp.step = WarmUp::Step::Done;
}

bool StartWarmUpPlayer() {
    auto movie = std::make_unique<Movie>();
    movie->memory = std::make_unique<MemoryFile>();
    if (!movie->memory->Fill(SilentClip())) return false;
    movie->audio.setMuted(true);
    movie->audio.setVolume(0);
    movie->player.setAudioOutput(&movie->audio);
    movie->player.setVideoOutput(&movie->sink);
    movie->player.setSource(FileAddress(movie->memory->Path()));
    g_warmUp.player = std::move(movie);
    g_warmUp.deadline = Clock::now() + LoadTimeout;
    return true;
}

void WarmUpTick() {
    switch (g_warmUp.step) {
    case WarmUp::Step::Check:
        // The probe player, on this thread, while the plugins load on theirs.
        if (g_gstreamerCheck.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        if (!MovieFacilityReady()) return EndWarmUp();
        g_warmUp.step = WarmUp::Step::Plugins;
        return;
    case WarmUp::Step::Plugins:
        if (g_warmUp.plugins.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        if (!g_warmUp.plugins.get() || !StartWarmUpPlayer()) return EndWarmUp();
        g_warmUp.step = WarmUp::Step::Player;
        return;
    case WarmUp::Step::Player: {
        QMediaPlayer& player = g_warmUp.player->player;
        if (Failed(player) || Clock::now() >= g_warmUp.deadline) return EndWarmUp();
        if (player.playbackState() == QMediaPlayer::StoppedState && Opened(player)) {
            player.play();
            return;
        }
        if (player.mediaStatus() != QMediaPlayer::EndOfMedia) return;
        return EndWarmUp();
    }
    default:
        return EndWarmUp();
    }
}

}  // namespace

void PrepareMovieFacility() {
    if (g_warmUp.step != WarmUp::Step::Off) return;
    // Only GStreamer's plugins are loaded ahead, and only when the facility's check has found
    // GStreamer or is still looking.
    if (g_facility == Facility::Off || !g_gstreamerCheck.valid()) return EndWarmUp();
    g_warmUp.plugins = std::async(std::launch::async, LoadGStreamerPlugins, g_gstreamerCheck);
    g_warmUp.step = WarmUp::Step::Check;
    if (!g_warmUp.ticks) {
        g_warmUp.ticks = new QTimer;
        QObject::connect(g_warmUp.ticks, &QTimer::timeout, WarmUpTick);
    }
    g_warmUp.ticks->start(10);
}

bool LoadMovie(int n, const std::string& path) {
    EndWarmUp();
    FreeMovie(n);
    const unsigned generation = ++g_generation[n];
    if (!MovieFacilityReady()) {
        qCWarning(MovieLog, "%s: not loaded, the movie facility is off", path.c_str());
        return false;
    }
    auto movie = std::make_unique<Movie>();
    // Only regular files: a named pipe or a device would leave the framework waiting. A path
    // through a regular file goes into a pack, whose entry is read into memory.
    struct stat info {};
    const int fd = OpenRegularFile(path, info);
    if (fd >= 0) {
        ::close(fd);
    } else {
        const int error = errno;
        std::optional<std::vector<std::uint8_t>> entry;
        if (error == ENOTDIR) entry = ReadPackFile(path);
        if (!entry) {
            qCWarning(MovieLog, "%s: %s", path.c_str(), error == ENOTDIR ? "not readable from its pack" : std::strerror(error));
            return false;
        }
        info.st_size = static_cast<off_t>(entry->size());
        movie->memory = std::make_unique<MemoryFile>();
        if (!movie->memory->Fill(*entry)) {
            qCWarning(MovieLog, "%s: no room in memory: %s", path.c_str(), std::strerror(errno));
            return false;
        }
    }
    if (info.st_size == 0) {
        qCWarning(MovieLog, "%s: the file is empty", path.c_str());
        return false;
    }

    if (!Open(*movie, path, n, generation) || g_generation[n] != generation) return false;
    // The volume may have moved while the file was being opened.
    ApplyVolume(g_movies.Create(n, std::move(movie)));
    return true;
}

int MovieVideoWidth(int n) {
    const Movie* movie = g_movies.Get(n);
    return movie ? movie->width : 0;
}

int MovieVideoHeight(int n) {
    const Movie* movie = g_movies.Get(n);
    return movie ? movie->height : 0;
}

int MovieDuration(int n) {
    const Movie* movie = g_movies.Get(n);
    return movie ? movie->duration : 0;
}

int MoviePosition(int n) {
    Movie* movie = g_movies.Get(n);
    if (!movie) return 0;
    switch (movie->player.playbackState()) {
    case QMediaPlayer::PausedState:
        return movie->ReadsAsStopped() ? 0 : -1;
    case QMediaPlayer::StoppedState:
        // The framework stops by itself at the end of the file; that too is a return to the start.
        if (movie->player.mediaStatus() == QMediaPlayer::EndOfMedia) Rewind(*movie);
        return 0;
    case QMediaPlayer::PlayingState:
        break;
    }
    if (movie->starting) {
        const qint64 reported = movie->player.position();
        if (movie->startReported < 0) movie->startReported = reported;
        if (reported == movie->startReported) return movie->startPosition;
        movie->starting = false;
    }
    // Not the media status: right after a new start it may still say the end was reached.
    const int position = movie->ToUnit(movie->player.position());
    if (position < movie->duration) return position;
    // At the end it is back at the start. The framework is left to stop by itself: stopped
    // first, its sink keeps the end of the stream and hands it on at the next start, which then
    // ends at once. One that plays on past its stated length is stopped.
    if (!movie->endSeen) movie->endSeen = Clock::now();
    else if (Clock::now() - *movie->endSeen >= EndGrace) Rewind(*movie);
    return 0;
}

void SeekMovie(int n, int position) {
    Movie* movie = g_movies.Get(n);
    if (!movie) return;
    if (movie->player.playbackState() != QMediaPlayer::PlayingState) {
        // A seek stops a movie that is not playing. A stopped movie reads as at its start and
        // plays from there, so where it was moved to is never seen: the framework is not asked
        // to move it, which takes it a third of a second and undoes a load's first frame.
        if (movie->player.playbackState() == QMediaPlayer::PausedState && !movie->ReadsAsStopped()) Rewind(*movie);
        return;
    }
    // A playing movie moves without stopping in between: the result, playing on from there, is
    // the same, and the sound does not break off. The load's first frame, shown by the play just
    // before (the browser's Play after Pause plays and then moves), is not where it goes on from.
    if (movie->showingLoadsFrame && movie->area) {
        movie->area->latest = QVideoFrame();
        movie->area->update();
        movie->showingLoadsFrame = false;
    }
    const qint64 ms = std::clamp<qint64>(movie->ToMilliseconds(position), 0, movie->durationMs);
    movie->Started(movie->ToUnit(ms));
    movie->player.setPosition(ms);
}

void StopMovie(int n) {
    if (Movie* movie = g_movies.Get(n)) Rewind(*movie);
}

void PauseMovie(int n) {
    Movie* movie = g_movies.Get(n);
    // One at its end reads as stopped, and is left to stop.
    if (movie && movie->player.playbackState() == QMediaPlayer::PlayingState && !movie->ReadsAsStopped())
        movie->player.pause();
}

void ResumeMovie(int n) {
    Movie* movie = g_movies.Get(n);
    if (movie && movie->player.playbackState() == QMediaPlayer::PausedState && !movie->ReadsAsStopped())
        movie->player.play();
}

void PlayMovie(int n, int window) {
    Movie* movie = g_movies.Get(n);
    if (!movie) return;
    // Just started from the beginning, it is where this would put it: stopped there, the
    // framework would only build its pipeline again.
    const bool restart = !movie->StillAtTheStart();
    if (restart && movie->endSeen && movie->player.playbackState() == QMediaPlayer::PlayingState) {
        // At its end but not yet stopped by the framework: waited for, so that the end of this
        // run does not end the next.
        const unsigned generation = g_generation[n];
        const auto deadline = *movie->endSeen + EndGrace;
        WaitUntil([&] { return movie->player.playbackState() != QMediaPlayer::PlayingState; }, deadline, n, generation);
        if (g_generation[n] != generation) return;
    }
    if (restart && !movie->prerolled) Rewind(*movie);
    const bool fromFirstFrame = restart && movie->prerolled;
    movie->prerolled = false;
    QWidget* client = WindowClientArea(window);
    if (client && movie->player.hasVideo()) {
        MovieArea& area = movie->Area();
        if (area.parentWidget() != client) {
            area.setParent(client);
            area.setGeometry(movie->placement);
        }
        if (restart) area.latest = fromFirstFrame ? movie->unshown : QVideoFrame();
        movie->showingLoadsFrame = restart && fromFirstFrame;
        area.show();
    }
    movie->unshown = QVideoFrame();
    if (!restart) return;
    movie->Started(0);
    movie->player.play();
}

void PlaceMovie(int n, int x, int y, int width, int height) {
    Movie* movie = g_movies.Get(n);
    if (!movie) return;
    movie->placement = QRect(x, y, std::max(0, width), std::max(0, height));
    if (movie->area) movie->area->setGeometry(movie->placement);
}

void FreeMovie(int n) {
    ++g_generation[n];
    g_movies.Free(n);
}

bool IsMovie(int n) { return g_movies.Get(n) != nullptr; }

void SetMoviesVolume(std::uint32_t volume) {
    g_volume = volume;
    for (const int n : g_movies.Numbers()) ApplyVolume(*g_movies.Get(n));
}

namespace {

void ReleaseAllMovies() {
    EndWarmUp();
    g_movies.FreeAll();
}

// Signed up as the program starts: only a program that links this file can hold what it frees.
[[maybe_unused]] const bool g_releaseSignedUp = ReleaseWith(ReleaseStep::Movies, ReleaseAllMovies);

}  // namespace

}  // namespace platform
