#include "player.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QEventLoop>
#include <QRect>
#include <QTimer>

#include "facility.h"
#include "host.h"
#include "picture.h"
#include "pipeline.h"
#include "source.h"
#include "platform/core/object_table.h"

namespace movie_module {
namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a cold media framework to open a file, short enough that a file that never
// becomes ready is given up on before the user wonders.
constexpr auto LoadTimeout = std::chrono::seconds(5);

struct Movie {
    // Members go in reverse order: the pipeline stops before its picture and its file go.
    std::optional<MovieSource> source;
    std::unique_ptr<Picture> picture;
    std::unique_ptr<Pipeline> pipeline;

    enum class Run { Stopped, Playing, Paused } run = Run::Stopped;
    bool atStart = true;         // the pipeline is at the beginning of the file
    bool loadsFrame = false;     // the frame the load decoded is ready, and nothing shown since
    bool fromTheStart = false;   // playing from a start at the beginning, not moved since
    bool hasVideo = false;
    double frameRate = 0;        // 0: positions are milliseconds
    std::int64_t durationMs = 0;
    int duration = 0;            // in the position unit
    // Where the framework puts the beginning: a program stream counts from its first clock
    // reference, which need not be 0, while its length does not.
    std::int64_t originMs = 0;
    int width = -1, height = -1;
    int lastPosition = 0;        // while the framework cannot say (right after a move)
    QRect placement;
    bool startPending = false;   // told to play; the pipeline starts at the next turn of the loop
    QObject turns;               // what that start waits on; it goes with the movie

    int ToUnit(std::int64_t ms) const {
        const double value = frameRate > 0 ? std::round(static_cast<double>(ms) * frameRate / 1000.0)
                                           : static_cast<double>(ms);
        return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(INT_MAX)));
    }
    std::int64_t ToMilliseconds(int position) const {
        if (frameRate <= 0) return position;
        return std::llround(static_cast<double>(position) * 1000.0 / frameRate);
    }
    // From the beginning of the file; -1 while the framework cannot say.
    std::int64_t PositionMs() const {
        const std::int64_t ms = pipeline->PositionMs();
        return ms < 0 ? -1 : std::max<std::int64_t>(0, ms - originMs);
    }
    void SeekTo(std::int64_t ms) { pipeline->Seek(originMs + ms); }
};

platform::NumberedTable<Movie> g_movies;
std::uint32_t g_volume = 0xffff'ffffu;  // as the wave-out device was last set
// Bumped by every load and free of a number: a load that finds its number changed after waiting
// was overtaken by the program (a callback freed or reloaded it meanwhile) and gives up.
std::map<int, unsigned> g_generation;

// The pipeline's volume is linear, as the wave-out levels are; one level for both channels, the
// louder one's.
double Level() {
    const std::uint32_t louder = std::max(g_volume & 0xffffu, g_volume >> 16);
    return static_cast<double>(louder) / 65535.0;
}

// Runs the event loop, so that messages keep being dispatched, until `done` holds or `deadline`
// passes or the load was overtaken.
bool WaitUntil(const std::function<bool()>& done, Clock::time_point deadline, int n, unsigned generation) {
    QTimer wake;  // the loop sleeps until an event arrives; this one comes regularly
    wake.start(5);
    while (g_generation[n] == generation) {
        if (done()) return true;
        if (Clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return false;
}

// Why a load gave up waiting: overtaken by the program (no failure, nothing to say) or not ready
// in time.
void LogWait(const std::string& path, const char* waitingFor, int n, unsigned generation) {
    if (g_generation[n] != generation) return;
    qCWarning(MovieLog, "%s: %s not known after %lld s", path.c_str(), waitingFor,
              static_cast<long long>(LoadTimeout.count()));
}

// Opens the file into `movie`, paused on its first frame, and learns its duration, picture size
// and frame rate. False for a file the framework refuses, one that holds neither sound nor
// picture, or one that does not become ready in time.
bool Open(Movie& movie, const std::string& path, int n, unsigned generation) {
    const auto deadline = Clock::now() + LoadTimeout;
    movie.source = MovieSource::Open(path);
    if (!movie.source) return false;
    movie.picture = Picture::Make();
    movie.pipeline = std::make_unique<Pipeline>(movie.source->Address(),
                                                movie.picture ? movie.picture->Sink() : nullptr, false);
    Pipeline& pipeline = *movie.pipeline;
    if (!pipeline.Made()) {
        qCWarning(MovieLog, "%s: GStreamer could not make its player", path.c_str());
        return false;
    }
    const auto failed = [&] {
        if (pipeline.Failure().empty()) return false;
        qCWarning(MovieLog, "%s: the media framework refused it: %s", path.c_str(), pipeline.Failure().c_str());
        return true;
    };
    pipeline.Pause();
    const auto ready = [&] {
        pipeline.ReadMessages();
        return pipeline.Ready() || !pipeline.Failure().empty();
    };
    if (!WaitUntil(ready, deadline, n, generation)) {
        LogWait(path, "its kind was", n, generation);
        return false;
    }
    if (failed()) return false;
    movie.hasVideo = pipeline.HasVideo();
    if (!movie.hasVideo && !pipeline.HasAudio()) {
        qCWarning(MovieLog, "%s: holds neither sound nor picture", path.c_str());
        return false;
    }
    const auto lengthKnown = [&] {
        pipeline.ReadMessages();
        return pipeline.DurationMs() > 0 || !pipeline.Failure().empty();
    };
    if (!WaitUntil(lengthKnown, deadline, n, generation)) {
        LogWait(path, "its length was", n, generation);
        return false;
    }
    if (failed()) return false;
    if (movie.hasVideo) {
        const VideoFormat format = pipeline.Video();
        movie.width = format.width;
        movie.height = format.height;
        movie.frameRate = format.frameRate;
        movie.loadsFrame = true;
    }
    movie.durationMs = pipeline.DurationMs();
    movie.duration = std::max(1, movie.ToUnit(movie.durationMs));
    movie.originMs = std::max<std::int64_t>(0, pipeline.PositionMs());
    return true;
}

// The pipeline starts playing at the next turn of the event loop, where it is told to play now: a
// move made right after, in the same turn (the browser's Play after Pause plays and moves at once),
// is then where it starts from, and the frames and sound from before the move are never shown.
void StartSoon(Movie& movie) {
    movie.startPending = true;
    QTimer::singleShot(0, &movie.turns, [&movie] {
        if (!movie.startPending) return;
        movie.startPending = false;
        movie.pipeline->Play();
    });
}

// Back to the beginning, stopped there: the pipeline stays paused with its first frame ready, so
// the next play starts at once. It starts anew rather than pausing and moving: a play right after
// would start the sound stream again within milliseconds of its pause, which the sound server's
// client library does not always survive (Pipeline::Restart).
void Rewind(Movie& movie) {
    movie.startPending = false;
    if (!movie.atStart) movie.pipeline->Restart();
    movie.run = Movie::Run::Stopped;
    movie.atStart = true;
    movie.fromTheStart = false;
    movie.lastPosition = 0;
}

// A playing movie that has reached its end is stopped: true then.
bool StoppedAtTheEnd(Movie& movie) {
    if (movie.run != Movie::Run::Playing) return false;
    movie.pipeline->ReadMessages();
    if (!movie.pipeline->Ended() && movie.pipeline->Failure().empty()) return false;
    Rewind(movie);
    return true;
}

// Playing from a start at the beginning, and not yet moved from it.
bool StillAtTheStart(Movie& movie) {
    if (movie.run != Movie::Run::Playing || !movie.fromTheStart || StoppedAtTheEnd(movie)) return false;
    return movie.ToUnit(std::max<std::int64_t>(0, movie.PositionMs())) == 0;
}

}  // namespace

bool LoadMovie(int n, const std::string& path) {
    EndWarmUp();
    FreeMovie(n);
    const unsigned generation = ++g_generation[n];
    if (!FacilityOn()) {
        qCWarning(MovieLog, "%s: not loaded, the movie facility is off", path.c_str());
        return false;
    }
    auto movie = std::make_unique<Movie>();
    if (!Open(*movie, path, n, generation) || g_generation[n] != generation) return false;
    // The volume may have moved while the file was being opened.
    movie->pipeline->SetVolume(Level());
    g_movies.Create(n, std::move(movie));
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
    if (!movie || StoppedAtTheEnd(*movie)) return 0;
    if (movie->run == Movie::Run::Paused) return -1;
    if (movie->run == Movie::Run::Stopped) return 0;
    // Not started yet: where it starts from.
    if (movie->startPending) return movie->lastPosition;
    const std::int64_t ms = movie->PositionMs();
    if (ms >= 0) movie->lastPosition = movie->ToUnit(ms);
    if (movie->lastPosition < movie->duration) return movie->lastPosition;
    Rewind(*movie);
    return 0;
}

void SeekMovie(int n, int position) {
    Movie* movie = g_movies.Get(n);
    if (!movie || StoppedAtTheEnd(*movie)) return;
    // A seek stops a movie that is not playing; a stopped movie plays from its start, so where it
    // was moved to is never seen.
    if (movie->run != Movie::Run::Playing) {
        if (movie->run == Movie::Run::Paused) Rewind(*movie);
        return;
    }
    // A playing movie moves without stopping in between: the result, playing on from there, is
    // the same. Once it has started it starts anew at the place (Pipeline::RestartAt): a flushing
    // move pauses and starts the sound stream again within milliseconds, as a rewind did. Not yet
    // started (the browser's Play after Pause opens, plays and moves at once), it just moves.
    const std::int64_t ms = std::clamp<std::int64_t>(movie->ToMilliseconds(position), 0, movie->durationMs);
    if (movie->startPending)
        movie->SeekTo(ms);
    else
        movie->pipeline->RestartAt(movie->originMs + ms);
    if (movie->picture) movie->picture->DropLoadsFrame();
    // Playing on from there, even from 0, it is no longer at the beginning.
    movie->atStart = false;
    movie->fromTheStart = false;
    movie->lastPosition = movie->ToUnit(ms);
}

void StopMovie(int n) {
    if (Movie* movie = g_movies.Get(n)) Rewind(*movie);
}

void PauseMovie(int n) {
    Movie* movie = g_movies.Get(n);
    if (!movie || StoppedAtTheEnd(*movie) || movie->run != Movie::Run::Playing) return;
    movie->startPending = false;
    movie->pipeline->Pause();
    movie->run = Movie::Run::Paused;
}

void ResumeMovie(int n) {
    Movie* movie = g_movies.Get(n);
    if (!movie || movie->run != Movie::Run::Paused) return;
    // It starts anew where it was paused (Pipeline::RestartAt): a pause may have come only
    // milliseconds before.
    const std::int64_t ms = movie->pipeline->PositionMs();
    if (ms >= 0)
        movie->pipeline->RestartAt(ms);
    else
        movie->pipeline->Play();
    movie->run = Movie::Run::Playing;
}

void PlayMovie(int n, int window) {
    Movie* movie = g_movies.Get(n);
    if (!movie) return;
    // Just started from the beginning, it is where this would put it.
    const bool restart = !StillAtTheStart(*movie);
    const bool loadsFrame = restart && movie->loadsFrame;
    movie->loadsFrame = false;
    QWidget* client = Host().windowClientArea(window);
    if (client && movie->hasVideo && movie->picture) movie->picture->Show(client, movie->placement, loadsFrame);
    if (!restart) return;
    // A movie played or paused since its start starts anew, as a rewind does.
    if (!movie->atStart) movie->pipeline->Restart();
    StartSoon(*movie);
    movie->run = Movie::Run::Playing;
    movie->atStart = false;
    movie->fromTheStart = true;
    movie->lastPosition = 0;
}

void PlaceMovie(int n, int x, int y, int width, int height) {
    Movie* movie = g_movies.Get(n);
    if (!movie) return;
    movie->placement = QRect(x, y, std::max(0, width), std::max(0, height));
    if (movie->picture) movie->picture->Place(movie->placement);
}

void FreeMovie(int n) {
    ++g_generation[n];
    g_movies.Free(n);
}

bool IsMovie(int n) { return g_movies.Get(n) != nullptr; }

void SetMoviesVolume(std::uint32_t volume) {
    g_volume = volume;
    for (const int n : g_movies.Numbers()) g_movies.Get(n)->pipeline->SetVolume(Level());
}

void ReleaseAllMovies() {
    EndWarmUp();
    g_movies.FreeAll();
}

}  // namespace movie_module
