#pragma once
// Debug lines: data dumps that help to follow a screen's work (lists read,
// replies taken). They go to the system log (Log) with the prefix "DEBUG: "
// only while debug logging is on: off by default, on when the environment
// variable KEST_DEBUG_LOG is "1" at the first use, or after
// setDebugLogging(true). Like every log line they carry no secret in the
// clear. Thread-safe.

#include <string_view>

namespace kest {

bool debugLogging();
void setDebugLogging(bool on);
// Writes the line when debug logging is on; does nothing otherwise.
void debugLine(std::string_view line);

}  // namespace kest
