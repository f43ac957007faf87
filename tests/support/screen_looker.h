// Looks at an X server's screen straight through the server: a few milliseconds a look, where a
// screenshot tool takes a tenth of a second. What it reads is what the server shows, whoever drew
// it (the toolkit, or a video sink with a window of its own).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace torvtest {

class ScreenLooker {
public:
    // `display` as ":N"; empty: the one DISPLAY names.
    explicit ScreenLooker(const std::string& display);
    ~ScreenLooker();
    ScreenLooker(const ScreenLooker&) = delete;
    ScreenLooker& operator=(const ScreenLooker&) = delete;

    bool Ready() const { return root_ != 0; }

    // The pixels of a rectangle of the screen, or of window `window` (its own coordinates), as
    // 0xRRGGBB each, row by row; empty when it could not be read.
    std::vector<std::uint32_t> Look(int x, int y, int width, int height, std::uint32_t window = 0) const;

private:
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
};

}  // namespace torvtest
