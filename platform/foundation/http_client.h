#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kest {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

// One file part of a multipart/form-data body.
struct MultipartFile {
    std::string name;         // form field name
    std::string filename;     // file name announced to the server
    std::string contentType;  // e.g. "image/jpeg"; empty means application/octet-stream
    std::string data;         // raw bytes
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpFields headers;  // sent as given ("Name", "value")
    std::string body;
    double timeoutSeconds = 30;  // whole transfer, connection included
    // Redirects are followed (at most 20), never from https to plain http.
    // A request that carries a body (any method but GET and HEAD) follows
    // them only within its own origin (scheme, host and port). A refused
    // redirect fails the request with HttpResponse::redirectRefused set, so
    // the body never leaves for another host and nothing fetched over https
    // continues in the clear.
    bool followRedirects = true;
    // Largest body accepted, counted after gzip/deflate decoding; 0 for no
    // limit. A longer reply is abandoned as soon as it passes the limit (no
    // more is read or kept) and fails with HttpResponse::tooLarge set.
    std::size_t maxBodyBytes = 0;

    static HttpRequest get(std::string url);

    // POST with an application/x-www-form-urlencoded body; every name and value
    // is escaped (everything but unreserved characters, UTF-8 bytes as %XX).
    static HttpRequest postForm(std::string url, const HttpFields& fields);

    // POST with a multipart/form-data body of text fields followed by files.
    // Names and file names are sent with '"', CR and LF as %22, %0D and %0A;
    // the random boundary occurs in none of what the parts hold.
    static HttpRequest postMultipart(std::string url, const HttpFields& fields,
                                     const std::vector<MultipartFile>& files);

    // "a=1&b=x%20y": the form encoding used by postForm.
    static std::string formEncode(const HttpFields& fields);
};

struct HttpResponse {
    int status = 0;            // HTTP status; 0 when no response came
    std::string body;          // decoded (gzip undone)
    HttpFields headers;        // of the final response, in order received
    std::string effectiveUrl;  // after redirects
    std::string error;         // transport error text; empty on transport success
    bool timedOut = false;
    bool tooLarge = false;         // the body passed HttpRequest::maxBodyBytes (body emptied)
    bool redirectRefused = false;  // https to http, or a request with a body leaving its origin
    bool cancelled = false;        // HttpTransferControl::cancel was set, or the application is ending (body emptied)
    bool tooSlow = false;          // below the low-speed limit for its whole time

    // Transport succeeded and the status is 200-299.
    bool ok() const { return error.empty() && status >= 200 && status < 300; }

    // First header with this name (case-insensitive).
    std::optional<std::string> header(const std::string& name) const;
};

// What a long transfer (a package download) adds to a request.
struct HttpTransferControl {
    // Called on the transferring thread as data arrives: the body bytes
    // received so far (before decoding) and the size the server announced
    // (Content-Length; 0 while unknown). Keep it short.
    std::function<void(std::uint64_t received, std::uint64_t announced)> progress;
    // Set to true from any thread to abort the transfer soon after; the
    // response then has `cancelled` set and an empty body.
    std::shared_ptr<std::atomic<bool>> cancel;
    // Time allowed to connect, in seconds.
    double connectTimeoutSeconds = 15;
    // The transfer is aborted (`tooSlow`, `timedOut`) when it moves fewer
    // than lowSpeedBytesPerSecond bytes per second for lowSpeedSeconds.
    long lowSpeedBytesPerSecond = 1;
    long lowSpeedSeconds = 30;
    // When set, the body goes here piece by piece (on the transferring
    // thread) instead of into HttpResponse::body, which stays empty;
    // HttpRequest::maxBodyBytes still bounds it. Returning false abandons
    // the transfer with an error.
    std::function<bool(const char* data, std::size_t size)> sink;
};

// HTTP(S) on libcurl. Every request accepts gzip/deflate, shares one cookie
// store (thread-safe), and ignores proxy settings for loopback addresses.
class HttpClient {
public:
    // Blocks the calling thread until the response arrived or the request failed.
    static HttpResponse send(const HttpRequest& request);

    // A transfer with progress and cancel (HttpTransferControl). The request's
    // timeoutSeconds still bounds the whole transfer (0: no bound); its
    // connection gets control.connectTimeoutSeconds. Only http and https
    // addresses are fetched. Blocks the calling thread.
    static HttpResponse transfer(const HttpRequest& request, const HttpTransferControl& control);

    // Sends on a background thread; `done` is called on the main queue.
    static void sendAsync(HttpRequest request, std::function<void(HttpResponse)> done);

    // Whether following `location` (absolute or relative) from the URL
    // `from` would leave https for plain http: such a redirect is refused.
    static bool redirectDowngrades(const std::string& from, const std::string& location);

    // Deletes every cookie of the shared store.
    static void clearCookies();

    // Cookies of the shared store, one Netscape cookie-file line each.
    static std::vector<std::string> cookies();

    static void setUserAgent(std::string userAgent);
    static std::string userAgent();

private:
    static HttpResponse perform(const HttpRequest& request, const HttpTransferControl* control);
};

}  // namespace kest
