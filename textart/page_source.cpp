/*
 * Feeds the page file to its readers in blocks: the inline reader takes bytes until next meets
 * end, then calls the refill here.
 */
#include "page_source.h"

#include <array>

#include "page_geometry.h"
#include "platform/sys/files.h"

PageBuffer PageBytes;

namespace {

std::array<std::uint8_t, PageBufferBytes + 1> g_buffer;  // and the 0 after the bytes read

}  // namespace

// Leaves next equal to end, so the first byte asked for triggers a refill.
void StartPageSource() {
    g_buffer[0] = 0;
    PageBytes = {g_buffer.data(), g_buffer.data()};
}

std::uint8_t RefillPageByte() {
    const std::size_t filled = platform::ReadData(PageFile, g_buffer.data(), PageBufferBytes);
    // A full read puts this 0 at index PageBufferBytes, the array's extra element.
    g_buffer[filled] = 0;
    PageBytes = {g_buffer.data(), g_buffer.data() + filled};
    if (filled == 0) return 0;
    return *PageBytes.next++;
}

bool PageFileAtEnd() { return platform::AtEndOfFile(PageFile); }

void SkipToPageEnd() {
    // The buffer must be emptied too, since PageSourceAtEnd checks it before the file.
    PageBytes.next = PageBytes.end;
    platform::SetFilePosition(PageFile, platform::FileLength(PageFile));
}
