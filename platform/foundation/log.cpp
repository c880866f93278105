/*
 * Formats log lines, masks secrets in them and writes them to stderr, an appended file or an
 * installed sink. Every write goes through sanitize, which masks secret-looking parameters, then
 * URL user-info, then escapes control characters, so no raw line break from the input reaches the
 * output. One LogState guarded by one mutex holds the destinations. File and stream writes happen
 * under the lock, while sinks are copied out and called after it is released.
 */
#include "platform/foundation/log.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace kest {

namespace {

struct LogState {
    std::mutex mutex;
    std::FILE* file = nullptr;  // nullptr: stderr
    // When set, sink receives every info and error line instead of the file or stderr.
    std::function<void(std::string_view)> sink;
    // When set, stdoutSink replaces stdout, but only for stdoutLine.
    std::function<void(std::string_view)> stdoutSink;
};

// Never destroyed: detached worker threads may log during exit.
LogState& state() {
    static LogState* s = new LogState;
    return *s;
}

void emit(std::string_view raw) {
    // Sanitizing happens before the lock is taken, so the mutex is held only for the write.
    const std::string line = Log::sanitize(raw);
    LogState& s = state();
    std::function<void(std::string_view)> sink;
    {
        std::lock_guard lock(s.mutex);
        if (!s.sink) {
            std::FILE* out = s.file ? s.file : stderr;
            std::fwrite(line.data(), 1, line.size(), out);
            std::fputc('\n', out);
            std::fflush(out);
            return;
        }
        // The sink is copied under the lock, so a concurrent setSink cannot destroy it while it
        // runs.
        sink = s.sink;
    }
    sink(line);  // outside the lock so a sink may log again
}

std::string vformatLine(const char* fmt, va_list ap) {
    va_list copy;
    // The first vsnprintf consumes its va_list, so it measures the length on a copy and the second
    // call formats from ap.
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // A formatting error (a negative result) and empty output both give an empty line.
    if (n <= 0) return {};
    // The extra byte holds the NUL that vsnprintf writes; resize drops it afterwards.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Number of bytes of the first `count` UTF-8 characters of `s`.
std::size_t utf8Prefix(std::string_view s, std::size_t count) {
    std::size_t i = 0;
    // Steps over a lead byte and then its continuation bytes (10xxxxxx). For "é!" (C3 A9 21) with
    // count 1, it returns 2.
    while (count > 0 && i < s.size()) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        --count;
    }
    return i;
}

std::size_t utf8Count(std::string_view s) {
    std::size_t n = 0;
    // Counts the bytes that are not continuation bytes, which is the character count for valid
    // UTF-8.
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'; }

// Where a parameter value or the authority of a URL ends.
bool endsValue(char c) {
    // A value also ends at any control character. maskUserInfo additionally stops at '/' and '?'.
    static constexpr std::string_view kEnds = "&#\"' <>\\";
    return isControl(static_cast<unsigned char>(c)) || kEnds.find(c) != std::string_view::npos;
}

}  // namespace

std::string Log::maskSecretParameters(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    // Copies the line byte by byte. After each '?', '&' or '#' it reads a name made of letters,
    // digits, '_', '-' or '.'. When an '=' follows and the name looks secret, the value up to the
    // next ending character is redacted. Example: "?token=abc123&x=1" becomes "?token=ab***&x=1".
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        out += c;
        ++i;
        if (c != '?' && c != '&' && c != '#') continue;
        std::size_t nameEnd = i;
        while (nameEnd < line.size() && isNameChar(line[nameEnd])) ++nameEnd;
        // An empty name, a name running to the end of the line, or a name without '=' is left
        // alone. The loop then continues from the first name byte and copies it normally.
        if (nameEnd == i || nameEnd >= line.size() || line[nameEnd] != '=') continue;
        if (!Log::isSecretName(line.substr(i, nameEnd - i))) continue;
        std::size_t valueEnd = nameEnd + 1;
        while (valueEnd < line.size() && !endsValue(line[valueEnd])) ++valueEnd;
        out.append(line.substr(i, nameEnd + 1 - i));
        out += Log::redact(line.substr(nameEnd + 1, valueEnd - nameEnd - 1));
        // Resumes at the ending character, so a following '&' starts the next parameter check.
        i = valueEnd;
    }
    return out;
}

namespace {

// Masks the user-info part ("user:password@") of every URL.
std::string maskUserInfo(std::string_view line) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = line.find("://"); at != std::string_view::npos; at = line.find("://", at + 3)) {
        std::size_t schemeStart = at;
        while (schemeStart > 0 && std::isalpha(static_cast<unsigned char>(line[schemeStart - 1]))) --schemeStart;
        // A "://" not preceded by letters is not taken as a URL.
        if (schemeStart == at) continue;
        const std::size_t start = at + 3;
        std::size_t end = start;
        while (end < line.size() && !endsValue(line[end]) && line[end] != '/' && line[end] != '?') ++end;
        const std::size_t atSign = line.substr(start, end - start).rfind('@');
        if (atSign == std::string_view::npos) continue;
        out.append(line.substr(from, start - from));
        out += "***";
        from = start + atSign;
    }
    out.append(line.substr(from));
    return out;
}

// Writes control characters and Unicode line breaks escaped.
std::string escapeControls(std::string_view line) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (isControl(c)) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else if (c == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(line[i + 1]) <= 0x9F) {
            const auto next = static_cast<unsigned char>(line[++i]);  // C1 control
            out += "\\u00";
            out += kHex[next >> 4];
            out += kHex[next & 0xF];
        } else if (c == 0xE2 && i + 2 < line.size() && line[i + 1] == '\x80' &&
                   (line[i + 2] == '\xA8' || line[i + 2] == '\xA9')) {
            // E2 80 A8 and E2 80 A9 encode U+2028 and U+2029, which some readers treat as line
            // breaks.
            out += line[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

void Log::info(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string line = vformatLine(fmt, ap);
    va_end(ap);
    emit(line);
}

void Log::error(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string line = vformatLine(fmt, ap);
    va_end(ap);
    errorLine(line);
}

void Log::infoLine(std::string_view line) { emit(line); }

// The prefix is added before emit runs sanitize on the whole line.
void Log::errorLine(std::string_view line) { emit("ERROR: " + std::string(line)); }

// Works like emit but writes to stdout or stdoutSink; the log file never receives these lines.
void Log::stdoutLine(std::string_view raw) {
    const std::string line = sanitize(raw);
    LogState& s = state();
    std::function<void(std::string_view)> sink;
    {
        std::lock_guard lock(s.mutex);
        if (!s.stdoutSink) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
            return;
        }
        sink = s.stdoutSink;
    }
    sink(line);
}

bool Log::setFile(const std::filesystem::path& file) {
    LogState& s = state();
    std::FILE* f = nullptr;
    // The file is opened in append mode outside the lock. A failed open returns false and keeps
    // the current destination. An empty path closes the old file and returns output to stderr.
    if (!file.empty()) {
        f = std::fopen(file.c_str(), "a");
        if (!f) return false;
    }
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = f;
    return true;
}

void Log::setSink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(state().mutex);
    state().sink = std::move(sink);
}

void Log::setStdoutSink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(state().mutex);
    state().stdoutSink = std::move(sink);
}

bool Log::isSecretName(std::string_view name) {
    static constexpr std::array<std::string_view, 10> kSecretParts = {"token",   "pwd", "password", "passwd", "secret",
                                                                      "session", "sid", "auth",     "key",    "cookie"};
    // Matching is by case-insensitive substring, so names such as "apiKey" or "SESSIONID" count,
    // as does any name containing one of these parts.
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(kSecretParts.begin(), kSecretParts.end(),
                       [&](std::string_view part) { return lower.find(part) != std::string::npos; });
}

// Parameter masking runs before escaping, so the ending characters it looks for are still raw.
std::string Log::sanitize(std::string_view line) { return escapeControls(maskUserInfo(maskSecretParameters(line))); }

std::string Log::redact(std::string_view secret) {
    if (secret.empty()) return {};
    // Keeps at most two characters, and no more than a third of the length rounded down. For
    // example, "abcdefg" (7) gives "ab***", 5 characters keep 1, and 2 characters give just "***".
    std::size_t keep = std::min<std::size_t>(2, utf8Count(secret) / 3);
    return std::string(secret.substr(0, utf8Prefix(secret, keep))) + "***";
}

}  // namespace kest
