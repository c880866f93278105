/*
 * Sends HTTP(S) requests through libcurl, one easy handle per request, each bound to a
 * process-wide store of cookies, DNS entries and TLS sessions that CurlEnvironment creates on
 * first use and never frees. perform fills a Transfer record on its stack, and libcurl's callbacks
 * update it during curl_easy_perform. writeBody applies the size limit or hands pieces to the
 * control's sink, writeHeader keeps the final response's headers and vetoes redirects through
 * redirectAllowed, and transferProgress watches cancel and application shutdown. perform then
 * turns the flags those callbacks set into one error text, checked in a fixed order, and sendAsync
 * runs the same path on a detached thread.
 */
#include "platform/foundation/http_client.h"

#include <curl/curl.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text_util.h"

namespace kest {

namespace {

// Compares byte by byte after tolower on unsigned char values, so "location" matches "Location";
// strings of different length never match.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

// Quotes and line breaks may not appear inside a multipart header parameter.
std::string multipartParameter(const std::string& text) {
    // Each quote, CR and LF becomes its percent form and every other byte passes unchanged, so a"b
    // becomes a%22b.
    std::string out;
    for (const char ch : text) {
        if (ch == '"')
            out += "%22";
        else if (ch == '\r')
            out += "%0D";
        else if (ch == '\n')
            out += "%0A";
        else
            out += ch;
    }
    return out;
}

// One libcurl environment for the process: global init and the shared
// cookie/DNS/TLS-session store with its locks.
class CurlEnvironment {
public:
    // Runs once, through instance(). Global init comes before the share is made, and the lock
    // callbacks with `this` as user data are set before any kind of data is shared, so every
    // access to the shared cookies, DNS entries and TLS sessions goes through locks_.
    CurlEnvironment() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share_ = curl_share_init();
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlEnvironment::lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlEnvironment::unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }

    CURLSH* share() const { return share_; }

    // Guarded because setUserAgent may run on one thread while request threads read it; the caller
    // gets a copy.
    std::string userAgent() {
        std::lock_guard guard(settingsMutex_);
        return userAgent_;
    }
    void setUserAgent(std::string userAgent) {
        std::lock_guard guard(settingsMutex_);
        userAgent_ = std::move(userAgent);
    }

    static CurlEnvironment& instance() {
        // Never destroyed: detached request threads may still use the share at exit.
        static CurlEnvironment* environment = new CurlEnvironment();
        return *environment;
    }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        // Each kind of shared data has its own mutex, picked by its curl_lock_data value; the
        // modulo keeps the index inside the array. The access kind is ignored, so every access is
        // exclusive.
        static_cast<CurlEnvironment*>(user)->locks_[static_cast<std::size_t>(data) % kLocks].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<CurlEnvironment*>(user)->locks_[static_cast<std::size_t>(data) % kLocks].unlock();
    }

    static constexpr std::size_t kLocks = CURL_LOCK_DATA_LAST;
    std::array<std::mutex, kLocks> locks_;
    CURLSH* share_ = nullptr;
    std::mutex settingsMutex_;
    std::string userAgent_ = "Kest/1.0";
};

// Proxies from the environment never apply to the loopback interface.
std::string noProxyList() {
    std::string list = "127.0.0.1,localhost,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const char* value = std::getenv(name); value && *value) {
            list += ",";
            list += value;
        }
    }
    return list;
}

// "scheme://host:port" of an absolute URL, lower case, with the scheme's
// default port filled in; empty when the text is no absolute URL.
std::string originOf(CURLU* url) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    std::string origin;
    if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        origin = toLower(std::string(scheme) + "://" + host + ":" + port);
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    return origin;
}

// Origin of `location` taken relative to `base`; empty when it cannot be read.
std::string redirectOrigin(const std::string& base, const std::string& location) {
    CURLU* url = curl_url();
    if (!url) return {};
    std::string origin;
    if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
        origin = originOf(url);
    }
    curl_url_cleanup(url);
    return origin;
}

// Giving the URL as both base and location only parses it.
std::string originOf(const std::string& absolute) { return redirectOrigin(absolute, absolute); }

// State shared by the three callbacks; it lives on perform's stack for the whole of
// curl_easy_perform.
struct Transfer {
    HttpResponse response;
    std::size_t maxBodyBytes = 0;  // 0: no limit
    std::size_t bodyBytes = 0;     // received so far (after decoding)
    bool sinkRefused = false;      // the control's sink did not take a piece
    // Set for requests whose redirects must stay within `origin`.
    CURL* curl = nullptr;
    bool sameOriginRedirectsOnly = false;
    std::string origin;
    // The response whose header lines are arriving.
    int status = 0;
    std::string location;
    const HttpTransferControl* control = nullptr;  // a long transfer's progress and cancel
};

// libcurl calls this repeatedly during the transfer, and a nonzero return aborts it. Shutdown is
// checked before the control, so even a transfer without a control stops when BackgroundWork
// reports closing. Progress is reported only once body bytes have arrived, with an unknown total
// passed as 0.
int transferProgress(void* user, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    // The application is ending: no transfer keeps its worker past the exit.
    if (BackgroundWork::isClosing()) {
        transfer->response.cancelled = true;
        return 1;
    }
    if (!transfer->control) return 0;
    const HttpTransferControl& control = *transfer->control;
    if (control.cancel && control.cancel->load()) {
        transfer->response.cancelled = true;
        return 1;  // libcurl aborts the transfer
    }
    if (control.progress && downloadNow > 0)
        control.progress(static_cast<std::uint64_t>(downloadNow),
                         static_cast<std::uint64_t>(downloadTotal > 0 ? downloadTotal : 0));
    return 0;
}

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    std::string& body = transfer->response.body;
    // Written as length > limit - received so the sum cannot overflow; bodyBytes never passes the
    // limit. With a limit of 100, 90 bytes received and a 20-byte piece, 20 > 10, so the kept body
    // is released and 0 ends the transfer.
    if (transfer->maxBodyBytes > 0 && length > transfer->maxBodyBytes - transfer->bodyBytes) {
        // Abandons the transfer: libcurl stops reading and reports a write error.
        transfer->response.tooLarge = true;
        std::string().swap(body);
        return 0;
    }
    transfer->bodyBytes += length;
    // With a sink, the bytes still count against the limit but are not kept in the body. A
    // refusing sink ends the transfer through the 0 return.
    if (transfer->control && transfer->control->sink) {
        if (transfer->control->sink(data, length)) return length;
        transfer->sinkRefused = true;
        return 0;
    }
    body.append(data, length);
    return length;
}

// Status code of a status line "HTTP/1.1 302 Found"; 0 when unreadable.
int statusOfLine(const std::string& line) {
    // atoi reads the digits after the first space, so "HTTP/1.1 302 Found" gives 302.
    const auto space = line.find(' ');
    return space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
}

// At the end of a redirect's header block: whether libcurl may follow it.
bool redirectAllowed(Transfer& transfer) {
    // Non-redirect statuses, 304, and a 3xx without Location need no check. Otherwise the hop is
    // judged from the handle's current effective URL, the one that gave this response, so every
    // hop of a chain is checked, not just the first.
    if (transfer.status < 300 || transfer.status > 399 || transfer.status == 304 || transfer.location.empty())
        return true;
    char* current = nullptr;
    curl_easy_getinfo(transfer.curl, CURLINFO_EFFECTIVE_URL, &current);
    const std::string from = current ? current : "";
    if (HttpClient::redirectDowngrades(from, transfer.location)) return false;
    // A request without a body may go to any origin short of a downgrade. Any other request must
    // resolve to exactly the origin recorded at the start, and an unreadable target counts as
    // leaving it.
    if (!transfer.sameOriginRedirectsOnly) return true;
    const std::string target = redirectOrigin(from, transfer.location);
    return !target.empty() && target == transfer.origin;
}

size_t writeHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    auto& headers = transfer->response.headers;
    const std::string line(data, size * count);
    // Each status line starts a new header block, so headers of earlier hops and of 1xx interim
    // replies are dropped and only the final response's remain.
    if (line.rfind("HTTP/", 0) == 0) {
        headers.clear();  // a new response (after a redirect or 100-continue)
        transfer->status = statusOfLine(line);
        transfer->location.clear();
    } else if (const auto colon = line.find(':'); colon != std::string::npos) {
        // Split at the first colon, so a value holding colons, such as a URL, stays whole; the
        // last Location of a block wins.
        headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        if (equalsIgnoringCase(headers.back().first, "Location")) transfer->location = headers.back().second;
    } else if (trim(line).empty() && !redirectAllowed(*transfer)) {
        transfer->response.redirectRefused = true;
        return 0;  // abandons the transfer before libcurl follows
    }
    return size * count;
}

// An easy handle bound to the shared store.
struct EasyHandle {
    // An empty COOKIEFILE turns on the cookie engine without reading a file. NOSIGNAL keeps
    // libcurl from using signals, as handles run on several threads at once. Callers check curl
    // for a failed init.
    EasyHandle() : curl(curl_easy_init()) {
        curl_easy_setopt(curl, CURLOPT_SHARE, CurlEnvironment::instance().share());
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    }
    ~EasyHandle() { curl_easy_cleanup(curl); }
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;
    CURL* curl;
};

}  // namespace

// ---------------------------------------------------------------- HttpRequest

HttpRequest HttpRequest::get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

// Pairs are joined with '&' in the given order, duplicates kept; no fields give an empty body.
// {("a","1"),("b","x y")} gives "a=1&b=x%20y".
std::string HttpRequest::formEncode(const HttpFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += escapeAllButUnreserved(name);
        body += '=';
        body += escapeAllButUnreserved(value);
    }
    return body;
}

HttpRequest HttpRequest::postForm(std::string url, const HttpFields& fields) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.body = formEncode(fields);
    return request;
}

HttpRequest HttpRequest::postMultipart(std::string url, const HttpFields& fields,
                                       const std::vector<MultipartFile>& files) {
    std::random_device random;
    std::string boundary;
    auto contains = [&](const std::string& needle) {
        for (const auto& [name, value] : fields) {
            if (name.find(needle) != std::string::npos || value.find(needle) != std::string::npos) return true;
        }
        for (const auto& file : files) {
            for (const std::string* part : {&file.name, &file.filename, &file.contentType, &file.data})
                if (part->find(needle) != std::string::npos) return true;
        }
        return false;
    };
    // Drawn again until the boundary occurs in no field and no part of any file, so no part's
    // content can end it early.
    do {
        static const char* hex = "0123456789abcdef";
        boundary = "----KestFormBoundary";
        for (int i = 0; i < 24; ++i) boundary += hex[random() % 16];
    } while (contains(boundary));

    std::string body;
    // Text fields come first, then files, each opened by "--boundary"; "--boundary--" closes the
    // body. Values and file data go in raw, and only names, file names and the content type are
    // escaped.
    for (const auto& [name, value] : fields) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + multipartParameter(name) + "\"\r\n\r\n";
        body += value + "\r\n";
    }
    for (const auto& file : files) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + multipartParameter(file.name) + "\"; filename=\"" +
                multipartParameter(file.filename) + "\"\r\n";
        body += "Content-Type: " +
                (file.contentType.empty() ? std::string("application/octet-stream")
                                          : multipartParameter(file.contentType)) +
                "\r\n\r\n";
        body += file.data + "\r\n";
    }
    body += "--" + boundary + "--\r\n";

    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.body = std::move(body);
    return request;
}

// ---------------------------------------------------------------- HttpResponse

std::optional<std::string> HttpResponse::header(const std::string& name) const {
    // Linear search in received order, so the first of repeated headers is returned.
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) return value;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- HttpClient

HttpResponse HttpClient::send(const HttpRequest& request) { return perform(request, nullptr); }

HttpResponse HttpClient::transfer(const HttpRequest& request, const HttpTransferControl& control) {
    return perform(request, &control);
}

// send passes a null control; transfer passes the caller's.
HttpResponse HttpClient::perform(const HttpRequest& request, const HttpTransferControl* control) {
    EasyHandle easy;
    CURL* curl = easy.curl;
    Transfer transfer;
    transfer.maxBodyBytes = request.maxBodyBytes;
    transfer.curl = curl;
    transfer.control = control;
    transfer.sameOriginRedirectsOnly =
        request.followRedirects && !((request.method == "GET" || request.method == "HEAD") && request.body.empty());
    if (transfer.sameOriginRedirectsOnly) transfer.origin = originOf(request.url);
    if (!curl) {
        transfer.response.error = "cannot create a transfer";
        return transfer.response;
    }
    // libcurl writes its detailed message into this buffer, which lives until perform returns. A
    // timeout of 0 or less becomes 0 ms, which libcurl takes as no limit; 30 s gives 30000.
    char errorText[CURL_ERROR_SIZE] = {0};
    const std::string userAgent = CurlEnvironment::instance().userAgent();
    const std::string noProxy = noProxyList();
    const auto timeoutMs = static_cast<long>(request.timeoutSeconds > 0 ? request.timeoutSeconds * 1000.0 : 0.0);

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // An empty Accept-Encoding offers every encoding libcurl supports and decodes the body before
    // writeBody sees it, so the limit counts decoded bytes.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &writeHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // With a control, its connect timeout replaces the request-wide value set above. The low-speed
    // pair makes libcurl abort a transfer that stays under the rate for that many seconds.
    if (control) {
        curl_easy_setopt(
            curl, CURLOPT_CONNECTTIMEOUT_MS,
            static_cast<long>(control->connectTimeoutSeconds > 0 ? control->connectTimeoutSeconds * 1000.0 : 0.0));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, control->lowSpeedBytesPerSecond);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, control->lowSpeedSeconds);
    }
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &transferProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Progress must be on for libcurl to call transferProgress at all, so cancel and shutdown are
    // noticed for every request.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const std::string& method = request.method;
    // A GET with a body takes the last branch: the body is sent as post fields while CUSTOMREQUEST
    // keeps the method GET. POSTFIELDS points into request.body, which outlives the transfer; the
    // explicit size keeps bodies with NUL bytes whole. A DELETE without a body sets only the
    // method.
    if (method == "GET" && request.body.empty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        if (method == "POST" || !request.body.empty()) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        }
        if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    curl_slist* headers = nullptr;
    bool hasExpect = false;
    for (const auto& [name, value] : request.headers) {
        if (equalsIgnoringCase(name, "Expect")) hasExpect = true;
        // An empty value is written "Name;", libcurl's form for a header sent with no value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        headers = curl_slist_append(headers, line.c_str());
    }
    // Unless the caller set Expect, the empty "Expect:" stops libcurl adding "Expect:
    // 100-continue" to larger uploads.
    if (!hasExpect) headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headers);

    HttpResponse& response = transfer.response;
    long status = 0;
    // Read even on failure, so a refused redirect still shows its 3xx status and the URL it came
    // from.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    if (char* effective = nullptr;
        curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
        response.effectiveUrl = effective;
    }
    // The flags are checked before libcurl's result, so the cause a callback recorded wins over
    // libcurl's generic abort error.
    if (response.cancelled) {
        std::string().swap(response.body);
        response.error = "transfer cancelled";
    } else if (response.tooLarge) {
        response.error = "reply larger than " + std::to_string(request.maxBodyBytes) + " bytes";
    } else if (transfer.sinkRefused) {
        response.error = "the reply could not be stored";
    } else if (response.redirectRefused) {
        response.error = "redirect refused (from https to http, or to another origin for a request with a body)";
    } else if (result != CURLE_OK) {
        response.timedOut = result == CURLE_OPERATION_TIMEDOUT;
        // Below the low-speed limit libcurl also reports a time-out.
        double seconds = 0;
        curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME, &seconds);
        // A time-out with a low-speed limit counts as too slow when it came at least half a second
        // before the overall timeout, or there is none. With a 30 s timeout, an abort at 12 s is
        // tooSlow, while one at 29.8 s is only timedOut.
        response.tooSlow = control && response.timedOut && control->lowSpeedBytesPerSecond > 0 &&
                           (request.timeoutSeconds <= 0 || seconds + 0.5 < request.timeoutSeconds);
        // libcurl's detailed text comes first, then its generic one, then a fixed text, so a
        // failure never leaves error empty.
        response.error = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(result));
        if (response.error.empty()) response.error = "transfer failed";
    }
    return response;
}

void HttpClient::sendAsync(HttpRequest request, std::function<void(HttpResponse)> done) {
    // The environment, with curl_global_init, is created here on the caller's thread, not first on
    // a worker. The work token lives in the thread's closure until the request has been sent and
    // handed on.
    CurlEnvironment::instance();  // initialise on the calling thread
    std::thread([request = std::move(request), done = std::move(done),
                 work = BackgroundWork::begin("HTTP request")]() mutable {
        HttpResponse response = send(request);
        if (done) {
            MainQueue::async(
                [done = std::move(done), response = std::move(response)]() mutable { done(std::move(response)); });
        }
    }).detach();
}

bool HttpClient::redirectDowngrades(const std::string& from, const std::string& location) {
    const std::string source = originOf(from);
    const std::string target = redirectOrigin(from, location);
    return source.rfind("https://", 0) == 0 && target.rfind("http://", 0) == 0;
}

// A new handle suffices, as "ALL" acts on the cookie store it shares with every request.
void HttpClient::clearCookies() {
    EasyHandle easy;
    if (easy.curl) curl_easy_setopt(easy.curl, CURLOPT_COOKIELIST, "ALL");
}

// Reading through a new handle lists the shared store; libcurl's list is copied into strings, then
// freed.
std::vector<std::string> HttpClient::cookies() {
    std::vector<std::string> lines;
    EasyHandle easy;
    if (!easy.curl) return lines;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(easy.curl, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
        for (curl_slist* item = list; item; item = item->next) lines.emplace_back(item->data);
    }
    curl_slist_free_all(list);
    return lines;
}

// Requests already running keep their agent, since perform reads it once at the start.
void HttpClient::setUserAgent(std::string userAgent) { CurlEnvironment::instance().setUserAgent(std::move(userAgent)); }

std::string HttpClient::userAgent() { return CurlEnvironment::instance().userAgent(); }

}  // namespace kest
