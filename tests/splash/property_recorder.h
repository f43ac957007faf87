// Every value a 32-bit window property is given by any client of an X server, in order, with the
// server's time (milliseconds) at which each request reached it, and when each window was mapped
// (the RECORD extension): nothing is missed however fast it changes or however soon the window goes.
// Each change also carries the moment the recording received it, to set beside the test's own events.
// A probe beside it tells how far behind the server was in taking the requests it was sent: a
// server kept from running by a loaded machine takes what waited meanwhile all at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace torvtest {

class PropertyRecorder {
public:
    PropertyRecorder(const std::string& displayName, const std::string& property);
    ~PropertyRecorder();
    PropertyRecorder(const PropertyRecorder&) = delete;
    PropertyRecorder& operator=(const PropertyRecorder&) = delete;

    bool Recording() const;
    // Ends the recording; what was recorded stays readable.
    void Stop();

    struct Change {
        std::uint32_t value;
        std::uint32_t serverTime;  // the server's clock in milliseconds; it wraps at 2^32
        std::chrono::steady_clock::time_point received;  // when the recording had it, on our clock
    };
    // Each change of the property on `window` (an X window id): the first value of the request.
    std::vector<Change> ChangesFor(unsigned long window) const;
    std::vector<std::uint32_t> ValuesFor(unsigned long window) const;
    // When a client first asked the server to map `window`; none when no client did.
    std::optional<std::uint32_t> MappedAt(unsigned long window) const;
    // How long, in milliseconds, the probe's requests that the server took between the server times
    // `from` and `to` had waited for it at most; none when it took none then.
    std::optional<std::int64_t> ServerBehindBetween(std::uint32_t from, std::uint32_t to) const;
    // The first window whose property changed; 0 when none did.
    unsigned long FirstWindowChanged() const;

    struct State;  // shared with the recording thread

private:
    std::unique_ptr<State> state_;
};

}  // namespace torvtest
