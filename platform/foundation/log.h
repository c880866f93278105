#pragma once
// Logging: the system log sink (stderr by default, or a file), the app's
// standard-output lines, and a helper that redacts secrets. Thread-safe.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kest {

class Log {
public:
    // printf-style log lines; a newline is added.
    static void info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static void error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    // Ready-made log lines (for texts built with formatObjc and the like).
    static void infoLine(std::string_view line);
    static void errorLine(std::string_view line);

    // A line the app prints on standard output (e.g. the route search's
    // progress); a newline is added.
    static void stdoutLine(std::string_view line);

    // Sends system log lines to a file (appended); an empty path goes back to stderr.
    static bool setFile(const std::filesystem::path& file);
    // Captures system log lines instead of writing them (tests); an empty
    // function restores the file/stderr sink. Lines arrive without newline;
    // error lines start with "ERROR: ".
    static void setSink(std::function<void(std::string_view)> sink);
    // Captures standard-output lines instead of printing them (tests).
    static void setStdoutSink(std::function<void(std::string_view)> sink);

    // A secret as it may appear in a log: at most its first two characters
    // (fewer for short secrets, never more than a third of it) and "***".
    // "abcdefgh" -> "ab***", "abc" -> "a***", "" -> "".
    static std::string redact(std::string_view secret);
};

}  // namespace kest
