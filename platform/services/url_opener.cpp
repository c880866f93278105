#include "platform/services/url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>
#include <thread>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"

extern char** environ;

namespace kest {

namespace {

struct State {
    std::mutex mutex;
    std::set<std::string> schemes;
    std::function<bool(const std::string&)> handler;
    std::function<bool(const std::vector<std::string>&)> launcher;
};

State& state() {
    static auto* s = new State;
    return *s;
}

bool hasBadCharacters(std::string_view url) {
    return std::any_of(url.begin(), url.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

// "http://host/..." has a non-empty host before the path/query/port.
bool hasHost(std::string_view url) {
    auto pos = url.find("://");
    if (pos == std::string_view::npos) return false;
    std::string_view rest = url.substr(pos + 3);
    auto end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    auto at = authority.rfind('@');
    if (at != std::string_view::npos) authority = authority.substr(at + 1);
    auto colon = authority.find(':');
    return !authority.substr(0, colon).empty();
}

bool isWeb(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

bool isMailAddressChar(char c, bool local) {
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '.' || c == '-') return true;
    return local && (c == '_' || c == '+');
}

// One plain address: local part and a dotted domain of letters, digits and
// a few marks; no second address or escape.
bool isPlainAddress(std::string_view address) {
    auto at = address.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 >= address.size()) return false;
    std::string_view local = address.substr(0, at);
    std::string_view domain = address.substr(at + 1);
    if (!std::all_of(local.begin(), local.end(), [](char c) { return isMailAddressChar(c, true); })) return false;
    if (!std::all_of(domain.begin(), domain.end(), [](char c) { return isMailAddressChar(c, false); })) return false;
    if (domain.find('.') == std::string_view::npos || domain.front() == '.' || domain.back() == '.' ||
        domain.find("..") != std::string_view::npos || local.front() == '.')
        return false;
    return true;
}

bool isUnreserved(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Escaped text: unreserved characters and "%" with two hex digits.
bool isEscapedText(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isUnreserved(text[i])) continue;
        if (text[i] != '%' || i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return false;
        i += 2;
    }
    return true;
}

// "mailto:", one plain address or none, then optionally "?" and fields
// "subject=" or "body=" of escaped text joined by "&" (each at most once);
// an empty address needs a field.
bool isSafeMailto(std::string_view url) {
    std::string_view rest = url.substr(url.find(':') + 1);
    const auto question = rest.find('?');
    std::string_view address = rest.substr(0, question);
    if (!address.empty() && !isPlainAddress(address)) return false;
    if (question == std::string_view::npos) return !address.empty();
    std::string_view fields = rest.substr(question + 1);
    if (fields.empty()) return false;
    bool subject = false, body = false;
    while (true) {
        const auto amp = fields.find('&');
        std::string_view field = fields.substr(0, amp);
        const auto eq = field.find('=');
        if (eq == std::string_view::npos || !isEscapedText(field.substr(eq + 1))) return false;
        std::string name(field.substr(0, eq));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        bool& seen = name == "subject" ? subject : body;
        if ((name != "subject" && name != "body") || seen) return false;
        seen = true;
        if (amp == std::string_view::npos) return true;
        fields = fields.substr(amp + 1);
    }
}

}  // namespace

std::string UrlOpener::scheme(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string s(url.substr(0, colon));
    if (!std::isalpha(static_cast<unsigned char>(s[0]))) return {};
    for (char& c : s) {
        auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return {};
        c = char(std::tolower(u));
    }
    return s;
}

bool UrlOpener::canOpenURL(std::string_view url) {
    if (url.empty() || hasBadCharacters(url)) return false;
    std::string s = scheme(url);
    if (s.empty()) return false;
    if (isWeb(s)) return hasHost(url);
    if (s == "mailto") return isSafeMailto(url);
    std::lock_guard lock(state().mutex);
    return state().schemes.count(s) > 0;
}

std::string UrlOpener::mailtoURL(std::string_view address, std::string_view subject, std::string_view body) {
    return "mailto:" + std::string(address) + "?subject=" + escapeAllButUnreserved(subject) +
           "&body=" + escapeAllButUnreserved(body);
}

bool UrlOpener::openURL(std::string_view url, std::function<void(bool opened)> done) {
    auto answer = [&done](bool opened) {
        if (done) done(opened);
        return opened;
    };
    if (!canOpenURL(url)) {
        Log::info("refused to open a URL of scheme \"%s\"", scheme(url).c_str());
        return answer(false);
    }
    std::string s = scheme(url);
    std::string text(url);
    if (!isWeb(s) && s != "mailto") {
        std::function<bool(const std::string&)> handler;
        {
            std::lock_guard lock(state().mutex);
            handler = state().handler;
        }
        return answer(handler ? handler(text) : false);
    }
    std::function<bool(const std::vector<std::string>&)> launcher;
    {
        std::lock_guard lock(state().mutex);
        launcher = state().launcher;
    }
    // The URL starts with its scheme, so it can never be taken for an option.
    std::vector<std::string> argv{"xdg-open", text};
    if (launcher) return answer(launcher(argv));
    if (!done) return spawn(argv);
    if (spawnReporting(argv, done)) return true;
    done(false);
    return false;
}

namespace {

// Starts argv[0] (looked up on PATH) with the arguments, no shell; false
// (logged) when it cannot start.
bool startChild(const std::vector<std::string>& argv, pid_t& pid) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        Log::error("cannot start %s (error %d)", argv[0].c_str(), rc);
        return false;
    }
    return true;
}

bool exitedWithSuccess(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool UrlOpener::spawn(const std::vector<std::string>& argv, bool wait) {
    pid_t pid = 0;
    if (!startChild(argv, pid)) return false;
    if (wait) return exitedWithSuccess(pid);
    // Watched until the child is reaped; the close lets the watch go. (A
    // thread of its own, not detach(): a child is reaped also while and after
    // the app closes, so none is left a zombie.)
    std::thread([pid, work = BackgroundWork::watch("desktop opener")] { exitedWithSuccess(pid); }).detach();
    return true;
}

bool UrlOpener::spawnReporting(const std::vector<std::string>& argv, std::function<void(bool ok)> exited) {
    pid_t pid = 0;
    if (!startChild(argv, pid)) return false;
    // Watched until `exited` has run, so a settled main loop has seen its
    // answer (an alert it posts to the main queue) as well. The child may be
    // a browser that runs as long as the person uses it: the close lets the
    // watch go instead of waiting, and an answer that comes after it is
    // dropped, since nobody is left to show it to.
    std::thread([pid, program = argv[0], exited = std::move(exited),
                 work = BackgroundWork::watch("desktop opener")]() mutable {
        const bool ok = exitedWithSuccess(pid);
        if (work.isLetGo()) {
            Log::info("%s ended after the app closed", program.c_str());
        } else {
            if (!ok) Log::error("%s ended without success", program.c_str());
            if (exited) exited(ok);
        }
        exited = nullptr;
        work.finish();
    }).detach();
    return true;
}

void UrlOpener::registerAppScheme(const std::string& scheme) {
    std::string s = scheme;
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (s.empty() || isWeb(s) || s == "mailto") return;
    std::lock_guard lock(state().mutex);
    state().schemes.insert(s);
}

void UrlOpener::setAppHandler(std::function<bool(const std::string&)> handler) {
    std::lock_guard lock(state().mutex);
    state().handler = std::move(handler);
}

void UrlOpener::setLauncher(std::function<bool(const std::vector<std::string>&)> launcher) {
    std::lock_guard lock(state().mutex);
    state().launcher = std::move(launcher);
}

void UrlOpener::reset() {
    std::lock_guard lock(state().mutex);
    state().schemes.clear();
    state().handler = nullptr;
    state().launcher = nullptr;
}

}  // namespace kest
