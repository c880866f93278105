/*
 * Keeps one process-wide atomic switch for debug lines and writes lines through Log only while it
 * is on.
 */
#include "platform/foundation/debug_log.h"

#include "platform/foundation/log.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kest {

namespace {

std::atomic<bool>& flag() {
    // The static is initialised once, on first use, so later changes to KEST_DEBUG_LOG are not
    // seen.
    static std::atomic<bool> on = [] {
        const char* env = std::getenv("KEST_DEBUG_LOG");
        return env && std::strcmp(env, "1") == 0;
    }();
    return on;
}

}  // namespace

bool debugLogging() { return flag().load(); }

void setDebugLogging(bool on) { flag().store(on); }

void debugLine(std::string_view line) {
    if (debugLogging()) Log::infoLine("DEBUG: " + std::string(line));
}

}  // namespace kest
