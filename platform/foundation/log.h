#pragma once
// Logging: the system log sink (stderr by default, or a file), the app's
// standard-output lines, and a helper that redacts secrets. Thread-safe.
//
// Every line, of the log and of standard output, passes through
// Log::sanitize() before any sink sees it, so what a server or a person
// wrote can neither forge a line nor carry a secret out in a URL.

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

    // Whether a field, key or parameter name names a secret: its name, in
    // any case, holds one of "token", "pwd", "password", "passwd", "secret",
    // "session", "sid", "auth", "key", "cookie" ("access_token", "PHPSESSID",
    // "appkey" ...). Matching parts errs on the side of masking ("keyword").
    static bool isSecretName(std::string_view name);

    // A line as the sinks get it:
    // - the value of every secret-named parameter after "?", "&" or "#"
    //   ("face/1.png?access_token=abcdef" -> "...?access_token=ab***") is
    //   redacted, up to the next "&", "#", quote, space or control character;
    // - the user-info part of every URL ("http://user:pw@host/" ->
    //   "http://***@host/") is masked;
    // - line breaks, tabs and other control characters (C0, DEL, C1, U+2028,
    //   U+2029) are written escaped ("\n", "\r", "\t", "\xHH",
    //   "\u2028"), so one call writes exactly one line.
    static std::string sanitize(std::string_view line);
    // The first step of sanitize() alone: secret-named parameters redacted.
    static std::string maskSecretParameters(std::string_view text);
};

}  // namespace kest
