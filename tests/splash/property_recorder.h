// Every value a 32-bit window property is given by any client of an X server, in order, as the
// server receives the requests (the RECORD extension): nothing is missed however fast it changes
// or however soon the window goes.
#pragma once

#include <cstdint>
#include <memory>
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
    // Ends the recording; the values stay readable.
    void Stop();
    // The first value of each change of the property on `window` (an X window id).
    std::vector<std::uint32_t> ValuesFor(unsigned long window) const;

    struct State;  // shared with the recording thread

private:
    std::unique_ptr<State> state_;
};

}  // namespace torvtest
