/*
 * Records property changes and window maps through the X RECORD extension over three connections:
 * one controls the recording, one receives it on its own thread, and one sends the probe's
 * property changes from another. The constructor leaves both threads unstarted when a connection
 * or the context cannot be had. Intercept files matching requests into lists that the query
 * methods read under the same mutex, during the recording or after it. Stop ends the probe first,
 * then disables the context, joins the recording thread and frees the context.
 */
#include "property_recorder.h"

#include "polling.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

namespace torvtest {

// Each connection serves one thread at a time: data and probe belong to their threads until these
// are joined, control stays with the owner.
struct PropertyRecorder::State {
    Display* control = nullptr;  // makes and ends the recording
    Display* data = nullptr;     // receives it, on the thread
    Atom property = None;
    XRecordContext context = 0;
    std::thread thread;
    mutable std::mutex mutex;
    std::vector<std::pair<unsigned long, Change>> changes;
    std::vector<std::pair<unsigned long, std::uint32_t>> maps;
    bool stopped = false;

    // The probe: a client of its own that sets a property of its own every millisecond to the
    // time it sends it, so that the recording shows how long the server left requests waiting.
    Display* probe = nullptr;
    Window probeWindow = 0;
    Atom probeProperty = None;
    std::thread probeThread;
    std::atomic<bool> probing{false};
    struct Probe {
        std::uint32_t sent;        // our clock, in milliseconds
        std::uint32_t serverTime;  // when the server took it
    };
    std::vector<Probe> probes;
};

namespace {

// Xlib calls this on the recording thread, also for the marks at the start and end of the data,
// which the category check drops.
void Intercept(XPointer closure, XRecordInterceptData* intercepted) {
    auto* state = reinterpret_cast<PropertyRecorder::State*>(closure);
    // The length counts 4-byte units: a change to one 32-bit value has length 7, so 28 bytes, the
    // 24-byte request and the value behind it.
    const std::size_t bytes = intercepted->data_len * 4;
    const auto time = static_cast<std::uint32_t>(intercepted->server_time);
    if (intercepted->category == XRecordFromClient && bytes >= sizeof(xResourceReq)) {
        const auto type = intercepted->data[0];
        if (type == X_ChangeProperty && bytes >= sizeof(xChangePropertyReq) + 4) {
            xChangePropertyReq request;
            std::memcpy(&request, intercepted->data, sizeof request);
            if (request.format == 32 && request.nUnits >= 1) {
                std::uint32_t value;
                std::memcpy(&value, intercepted->data + sizeof request, sizeof value);
                std::lock_guard lock(state->mutex);
                if (request.property == state->property)
                    state->changes.push_back({request.window, {value, time, std::chrono::steady_clock::now()}});
                else if (request.property == state->probeProperty)
                    state->probes.push_back({value, time});
            }
        } else if (type == X_MapWindow) {
            xResourceReq request;
            std::memcpy(&request, intercepted->data, sizeof request);
            std::lock_guard lock(state->mutex);
            state->maps.emplace_back(request.id, time);
        }
    }
    // Each piece handed to the callback is the callback's to free, whether or not a branch used
    // it.
    XRecordFreeData(intercepted);
}

// Cut to 32 bits, so it wraps as the server's clock does and differences between the two still
// work.
std::uint32_t NowMilliseconds() {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void Probe(PropertyRecorder::State* state) {
    // Ahead of a CPU hog where the system allows it, so that the samples keep coming under load.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
    while (state->probing) {
        // Xlib reads format 32 data as an array of long, even where long has 64 bits, and sends
        // the low 32.
        const long sent = NowMilliseconds();
        XChangeProperty(state->probe, state->probeWindow, state->probeProperty, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&sent), 1);
        // Without the flush the request would sit in Xlib's buffer, and that time would count as
        // the server's delay.
        XFlush(state->probe);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the probe's beat
    }
}

}  // namespace

PropertyRecorder::PropertyRecorder(const std::string& displayName, const std::string& property)
    : state_(std::make_unique<State>()) {
    state_->control = XOpenDisplay(displayName.c_str());
    state_->data = XOpenDisplay(displayName.c_str());
    state_->probe = XOpenDisplay(displayName.c_str());
    if (!state_->control || !state_->data || !state_->probe) return;
    // Synchronous, so the server has made the context before the other connection enables it.
    XSynchronize(state_->control, True);
    state_->property = XInternAtom(state_->control, property.c_str(), False);
    state_->probeProperty = XInternAtom(state_->control, "_TORV_TEST_PROBE", False);
    // Never mapped, so the probe adds nothing to the recorded maps.
    state_->probeWindow = XCreateSimpleWindow(state_->probe, DefaultRootWindow(state_->probe), 0, 0, 1, 1, 0, 0, 0);
    XRecordRange* ranges[2] = {XRecordAllocRange(), XRecordAllocRange()};
    if (ranges[0] && ranges[1]) {
        // Two ranges of one request each: a single range spanning both would also record the
        // request types between them.
        ranges[0]->core_requests.first = ranges[0]->core_requests.last = X_ChangeProperty;
        ranges[1]->core_requests.first = ranges[1]->core_requests.last = X_MapWindow;
        // Covers clients that connect later too, such as a program started after the recorder.
        XRecordClientSpec clients = XRecordAllClients;
        // With the server's time of each request.
        state_->context = XRecordCreateContext(state_->control, XRecordFromClientTime, &clients, 1, ranges, 2);
    }
    for (XRecordRange* range : ranges)
        if (range) XFree(range);
    if (!state_->context) return;
    State* state = state_.get();
    state_->thread = std::thread([state] {
        // Blocks until the context is disabled from another connection, hence the thread and a
        // connection of its own.
        XRecordEnableContext(state->data, state->context, Intercept, reinterpret_cast<XPointer>(state));
    });
    // The recording has begun once the server knows the context is enabled.
    PollUntil([&] {
        XRecordState* recordState = nullptr;
        if (!XRecordGetContext(state_->control, state_->context, &recordState) || !recordState) return false;
        const bool enabled = recordState->enabled;
        XRecordFreeState(recordState);
        return enabled;
    });
    // Set before the thread starts, or its loop could end at once.
    state_->probing = true;
    state_->probeThread = std::thread(Probe, state);
}

PropertyRecorder::~PropertyRecorder() {
    Stop();
    if (state_->control) XCloseDisplay(state_->control);
    if (state_->data) XCloseDisplay(state_->data);
    if (state_->probe) XCloseDisplay(state_->probe);
}

bool PropertyRecorder::Recording() const { return state_->thread.joinable() && !state_->stopped; }

// A second call, as from the destructor after an explicit Stop, finds the thread already joined
// and returns.
void PropertyRecorder::Stop() {
    if (!state_->thread.joinable()) return;
    state_->probing = false;
    if (state_->probeThread.joinable()) state_->probeThread.join();
    // This makes the blocked enable call return; joining first would wait forever.
    XRecordDisableContext(state_->control, state_->context);
    XFlush(state_->control);
    state_->thread.join();
    XRecordFreeContext(state_->control, state_->context);
    state_->stopped = true;
}

std::vector<PropertyRecorder::Change> PropertyRecorder::ChangesFor(unsigned long window) const {
    std::lock_guard lock(state_->mutex);
    std::vector<Change> changes;
    for (const auto& [changed, change] : state_->changes)
        if (changed == window) changes.push_back(change);
    return changes;
}

std::vector<std::uint32_t> PropertyRecorder::ValuesFor(unsigned long window) const {
    std::vector<std::uint32_t> values;
    // No lock here: ChangesFor takes the mutex, which is not recursive.
    for (const Change& change : ChangesFor(window)) values.push_back(change.value);
    return values;
}

std::optional<std::uint32_t> PropertyRecorder::MappedAt(unsigned long window) const {
    std::lock_guard lock(state_->mutex);
    for (const auto& [mapped, time] : state_->maps)
        if (mapped == window) return time;
    return std::nullopt;
}

// With probes sent at 1000 and 1001 and taken at 5003 and 5012, the waits are 4003 and 4011; the
// least is the clocks' offset, so the second was kept 8 ms.
std::optional<std::int64_t> PropertyRecorder::ServerBehindBetween(std::uint32_t from, std::uint32_t to) const {
    std::lock_guard lock(state_->mutex);
    if (state_->probes.empty()) return std::nullopt;
    // The two clocks may differ by a constant: the probe that waited least is taken as not kept.
    const auto waited = [](const State::Probe& probe) { return static_cast<std::int32_t>(probe.serverTime - probe.sent); };
    // The least is sought over all probes, not just those in the span, so a span that was slow
    // throughout still shows its delay.
    std::int32_t least = waited(state_->probes.front());
    for (const State::Probe& probe : state_->probes) least = std::min(least, waited(probe));
    std::optional<std::int64_t> behind;
    // Both ends count, and signed differences keep the order across the wrap: from 4294967290 to 4
    // is 10.
    for (const State::Probe& probe : state_->probes)
        if (static_cast<std::int32_t>(probe.serverTime - from) >= 0 && static_cast<std::int32_t>(to - probe.serverTime) >= 0)
            behind = std::max<std::int64_t>(behind.value_or(0), waited(probe) - least);
    return behind;
}

unsigned long PropertyRecorder::FirstWindowChanged() const {
    std::lock_guard lock(state_->mutex);
    return state_->changes.empty() ? 0 : state_->changes.front().first;
}

}  // namespace torvtest
