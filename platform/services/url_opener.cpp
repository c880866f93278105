#include "platform/services/url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>
#include <thread>

#include "platform/foundation/log.h"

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

// "mailto:" and one plain address: local part and a dotted domain of
// letters, digits and a few marks; no second address, query or escape.
bool isPlainMailto(std::string_view url) {
    auto colon = url.find(':');
    std::string_view address = url.substr(colon + 1);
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
    if (s == "mailto") return isPlainMailto(url);
    std::lock_guard lock(state().mutex);
    return state().schemes.count(s) > 0;
}

bool UrlOpener::openURL(std::string_view url) {
    if (!canOpenURL(url)) {
        Log::info("refused to open a URL of scheme \"%s\"", scheme(url).c_str());
        return false;
    }
    std::string s = scheme(url);
    std::string text(url);
    if (!isWeb(s) && s != "mailto") {
        std::function<bool(const std::string&)> handler;
        {
            std::lock_guard lock(state().mutex);
            handler = state().handler;
        }
        return handler ? handler(text) : false;
    }
    std::function<bool(const std::vector<std::string>&)> launcher;
    {
        std::lock_guard lock(state().mutex);
        launcher = state().launcher;
    }
    // The URL starts with its scheme, so it can never be taken for an option.
    std::vector<std::string> argv{"xdg-open", text};
    return launcher ? launcher(argv) : spawn(argv);
}

bool UrlOpener::spawn(const std::vector<std::string>& argv, bool wait) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        Log::error("cannot start %s (error %d)", argv[0].c_str(), rc);
        return false;
    }
    if (wait) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return false;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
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
