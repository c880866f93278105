#include "platform/foundation/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace kest {

namespace {

struct LogState {
    std::mutex mutex;
    std::FILE* file = nullptr;  // nullptr: stderr
    std::function<void(std::string_view)> sink;
    std::function<void(std::string_view)> stdoutSink;
};

// Never destroyed: detached worker threads may log during exit.
LogState& state() {
    static LogState* s = new LogState;
    return *s;
}

void emit(std::string_view line) {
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
        sink = s.sink;
    }
    sink(line);  // outside the lock so a sink may log again
}

std::string vformatLine(const char* fmt, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Number of bytes of the first `count` UTF-8 characters of `s`.
std::size_t utf8Prefix(std::string_view s, std::size_t count) {
    std::size_t i = 0;
    while (count > 0 && i < s.size()) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        --count;
    }
    return i;
}

std::size_t utf8Count(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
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

void Log::errorLine(std::string_view line) { emit("ERROR: " + std::string(line)); }

void Log::stdoutLine(std::string_view line) {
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

std::string Log::redact(std::string_view secret) {
    if (secret.empty()) return {};
    std::size_t keep = std::min<std::size_t>(2, utf8Count(secret) / 3);
    return std::string(secret.substr(0, utf8Prefix(secret, keep))) + "***";
}

}  // namespace kest
