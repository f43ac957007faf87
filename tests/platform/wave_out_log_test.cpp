// The developers' log of the wave-out device: a device that cannot be opened says why in
// torv.sound, with the sound server's own reason (libpulse's pa_strerror), when the log is turned
// on, and prints nothing when it is not.
//
// The device keeps its connection once made, so the cases that must fail to connect come before
// the one that connects (tests run in the order they are written here).
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/media/wave_out.h"
#include "sound_server.h"
#include "test_support.h"

namespace {

using torvtest::LoggedBy;

constexpr platform::WaveFormatEx Stereo16{platform::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
constexpr platform::WaveFormatEx Mono8{platform::WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
constexpr int Window = 3;

// A socket that takes one connection and hangs up at once, as a server that will not talk would.
class HangingUpServer {
public:
    explicit HangingUpServer(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 1) != 0)
            ADD_FAILURE() << "no socket at " << path;
        thread_ = std::thread([fd = fd_] {
            pollfd waiting{fd, POLLIN, 0};
            if (poll(&waiting, 1, 10000) == 1) close(accept(fd, nullptr, nullptr));
        });
    }
    ~HangingUpServer() {
        thread_.join();
        close(fd_);
    }

private:
    int fd_ = -1;
    std::thread thread_;
};

struct Refusal {
    const char* name;
    std::function<std::string(const std::string& dir)> server;  // the address, set up in `dir`
    platform::WaveFormatEx format;
    std::string logged;
};

std::vector<Refusal> Refusals() {
    return {
        {"nothing listens at the address", [](const std::string& dir) { return "unix:" + dir + "/none"; }, Stereo16,
         "torv.sound: cannot connect to the sound server: Connection refused\n"},
        {"the server hangs up at once",
         [](const std::string& dir) {
             static std::unique_ptr<HangingUpServer> server;
             server = std::make_unique<HangingUpServer>(dir + "/mute");
             return "unix:" + dir + "/mute";
         },
         Stereo16, "torv.sound: the sound server refused the connection: Connection terminated\n"},
        {"a format the device does not play", [](const std::string&) { return torvtest::PrivateSoundServer(); },
         Mono8,
         "torv.sound: format refused: tag 1, 1 channels, 8 bits, 22050 samples a second, 1 bytes a frame "
         "(only 16-bit PCM in one or two channels is played)\n"},
    };
}

// What opening the device printed, with the case's server and the rules.
std::string OpenWith(const Refusal& c, const std::string& rules) {
    setenv("PULSE_SERVER", c.server(torvtest::TemporaryDirectory()).c_str(), 1);
    return LoggedBy(rules, [&] { EXPECT_FALSE(platform::WaveOutOpen(Window, c.format)); });
}

TEST(SoundLog, TurnedOnItCarriesTheSoundServersReason) {
    ASSERT_FALSE(torvtest::PrivateSoundServer().empty());
    for (const Refusal& c : Refusals()) {
        SCOPED_TRACE(c.name);
        const std::string printed = OpenWith(c, "torv.sound=true");
        EXPECT_NE(printed.find(c.logged), std::string::npos) << printed;
    }
}

TEST(SoundLog, OffByDefaultNothingIsPrinted) {
    for (const Refusal& c : Refusals()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpenWith(c, ""), "");
    }
}

TEST(SoundLog, ADeviceThatOpensLogsNothing) {
    ASSERT_TRUE(torvtest::UsePrivateSoundServer());
    EXPECT_EQ(LoggedBy("torv.*=true", [] { EXPECT_TRUE(platform::WaveOutOpen(Window, Stereo16)); }), "");
}

}  // namespace
