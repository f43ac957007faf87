// A PulseAudio server of the test executable's own whose default sink is a null sink. Private, so
// that what a test records on the sink's monitor is only what that test played, whatever else runs.
#pragma once

#include <string>

namespace torvtest {

inline constexpr const char* NullSink = "torv_null";
inline constexpr const char* NullSinkMonitor = "torv_null.monitor";

// Starts the server on first use and stops it when the executable ends. Returns its address for
// PULSE_SERVER ("unix:<socket>"), or an empty string when no server could be started; then
// `failure` says why.
const std::string& PrivateSoundServer(std::string* failure = nullptr);

// Points this process's own sound output at the private server. Call it before the toolkit first
// touches sound. False when there is no server.
bool UsePrivateSoundServer();

}  // namespace torvtest
