#include "page_source.h"

#include <array>
#include <cstddef>

#include "page_renderer.h"
#include "platform/files.h"

namespace {

std::array<std::uint8_t, 64 * 1024> g_buffer;
std::size_t g_filled = 0;
std::size_t g_next = 0;

}  // namespace

void StartPageSource() {
    g_filled = 0;
    g_next = 0;
}

std::uint8_t NextPageByte() {
    if (g_next == g_filled) {
        g_filled = platform::ReadData(PageFile, g_buffer.data(), g_buffer.size());
        g_next = 0;
        if (g_filled == 0) return 0;
    }
    return g_buffer[g_next++];
}

bool PageSourceAtEnd() { return g_next == g_filled && platform::AtEndOfFile(PageFile); }

void SkipToPageEnd() {
    g_next = g_filled;
    platform::SetFilePosition(PageFile, platform::FileLength(PageFile));
}
