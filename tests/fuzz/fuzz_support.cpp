#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/core/messagebox.h"
#include "platform/core/messagebox_testing.h"
#include "platform/core/process.h"
#include "platform/core/process_testing.h"
#include "platform/ui/application.h"

namespace torvfuzz {

void InitOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static char name[] = "torvview-fuzz";
    static char* argv[] = {name, nullptr};
    platform::InitPlatform(1, argv);
    platform::SetMessageBoxHook([](const std::string&, const std::string&) {});
    platform::SetProcessEndHook([] { throw ProcessEnded{}; });
    // The program never tears the toolkit down through static destructors, and it is not built
    // to survive that; when the fuzzer exits, end as the program does, keeping the exit status.
    on_exit([](int status, void*) {
        std::fflush(nullptr);
        std::_Exit(status);
    }, nullptr);
}

std::string InputFile(const std::uint8_t* data, std::size_t size, const std::string& extension) {
    static std::map<std::string, std::string> paths;
    auto& path = paths[extension];
    if (path.empty()) {
        const char* base = std::getenv("TMPDIR");
        path = std::string(base && *base ? base : "/tmp") + "/torv-fuzz-" + std::to_string(getpid()) +
               "." + extension;
    }
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return path;
}

}  // namespace torvfuzz
