#include "property_recorder.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

namespace torvtest {

struct PropertyRecorder::State {
    Display* control = nullptr;  // makes and ends the recording
    Display* data = nullptr;     // receives it, on the thread
    Atom property = None;
    XRecordContext context = 0;
    std::thread thread;
    mutable std::mutex mutex;
    std::vector<std::pair<unsigned long, std::uint32_t>> changes;
    bool stopped = false;
};

namespace {

void Intercept(XPointer closure, XRecordInterceptData* intercepted) {
    auto* state = reinterpret_cast<PropertyRecorder::State*>(closure);
    if (intercepted->category == XRecordFromClient && intercepted->data_len * 4 >= sizeof(xChangePropertyReq) + 4) {
        xChangePropertyReq request;
        std::memcpy(&request, intercepted->data, sizeof request);
        if (request.reqType == X_ChangeProperty && request.property == state->property && request.format == 32 &&
            request.nUnits >= 1) {
            std::uint32_t value;
            std::memcpy(&value, intercepted->data + sizeof request, sizeof value);
            std::lock_guard lock(state->mutex);
            state->changes.emplace_back(request.window, value);
        }
    }
    XRecordFreeData(intercepted);
}

}  // namespace

PropertyRecorder::PropertyRecorder(const std::string& displayName, const std::string& property)
    : state_(std::make_unique<State>()) {
    state_->control = XOpenDisplay(displayName.c_str());
    state_->data = XOpenDisplay(displayName.c_str());
    if (!state_->control || !state_->data) return;
    XSynchronize(state_->control, True);
    state_->property = XInternAtom(state_->control, property.c_str(), False);
    XRecordRange* range = XRecordAllocRange();
    if (!range) return;
    range->core_requests.first = X_ChangeProperty;
    range->core_requests.last = X_ChangeProperty;
    XRecordClientSpec clients = XRecordAllClients;
    state_->context = XRecordCreateContext(state_->control, 0, &clients, 1, &range, 1);
    XFree(range);
    if (!state_->context) return;
    State* state = state_.get();
    state_->thread = std::thread([state] {
        XRecordEnableContext(state->data, state->context, Intercept, reinterpret_cast<XPointer>(state));
    });
    // The recording has begun once the server knows the context is enabled.
    for (int wait = 0; wait < 200; ++wait) {
        XRecordState* recordState = nullptr;
        if (XRecordGetContext(state_->control, state_->context, &recordState) && recordState) {
            const bool enabled = recordState->enabled;
            XRecordFreeState(recordState);
            if (enabled) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

PropertyRecorder::~PropertyRecorder() {
    Stop();
    if (state_->control) XCloseDisplay(state_->control);
    if (state_->data) XCloseDisplay(state_->data);
}

bool PropertyRecorder::Recording() const { return state_->thread.joinable() && !state_->stopped; }

void PropertyRecorder::Stop() {
    if (!state_->thread.joinable()) return;
    XRecordDisableContext(state_->control, state_->context);
    XFlush(state_->control);
    state_->thread.join();
    XRecordFreeContext(state_->control, state_->context);
    state_->stopped = true;
}

std::vector<std::uint32_t> PropertyRecorder::ValuesFor(unsigned long window) const {
    std::lock_guard lock(state_->mutex);
    std::vector<std::uint32_t> values;
    for (const auto& [changed, value] : state_->changes)
        if (changed == window) values.push_back(value);
    return values;
}

}  // namespace torvtest
