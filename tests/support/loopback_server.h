#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/support/wait_until.h"

namespace kest {

// One request as the loopback server received it.
struct RecordedRequest {
    struct File {
        std::string name;
        std::string filename;
        std::string contentType;
        std::string content;
    };

    std::string method;
    std::string path;                                 // without the query
    std::multimap<std::string, std::string> params;   // query and url-encoded form fields
    std::string body;                                 // raw body (empty for multipart)
    std::multimap<std::string, std::string> headers;  // names as sent
    std::vector<File> files;                          // multipart parts (text fields too)

    // First value of a query/form parameter, or of a multipart text part.
    std::optional<std::string> param(const std::string& name) const;
    // First header with this name (case-insensitive).
    std::optional<std::string> header(const std::string& name) const;
    const File* file(const std::string& name) const;
};

// An HTTP server on 127.0.0.1 with an ephemeral port for tests, serving on its
// own thread. It records every request it answers (before the response is sent,
// so a client that got its response finds its request in requests()).
//
// Register handlers on server() before sending requests. Fake services of the
// maker derive from this class: they pass start = false, register their
// handlers in their own constructor, then call start().
class LoopbackServer {
public:
    using Setup = std::function<void(httplib::Server&)>;

    // Registers handlers with `setup` (if given) and starts listening.
    explicit LoopbackServer(Setup setup = {});
    // Any callable taking httplib::Server& (a lambda without captures would
    // otherwise also convert to bool).
    template <typename F, typename = std::enable_if_t<std::is_invocable_v<F&, httplib::Server&>>>
    explicit LoopbackServer(F&& setup) : LoopbackServer(Setup(std::forward<F>(setup))) {}
    // start = false leaves the server unstarted until start().
    explicit LoopbackServer(bool start);
    virtual ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Binds an ephemeral port, starts the serving thread and returns once the
    // server accepts connections. Calling it twice does nothing.
    void start();
    // Stops serving and joins the thread (also done by the destructor).
    void stop();

    int port() const { return port_; }
    std::string baseUrl() const;                             // "http://127.0.0.1:PORT"
    std::string url(const std::string& pathAndQuery) const;  // baseUrl() + path ("/x" or "x")
    std::string host() const { return "127.0.0.1"; }

    httplib::Server& server() { return *server_; }

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    std::optional<RecordedRequest> lastRequest() const;
    std::size_t requestCount() const;
    void clearRequests();

    // Waits until at least `count` requests were recorded; returns whether
    // the count was reached. On the main thread the main loop is served
    // meanwhile; `maxSeconds` only guards against a hang.
    bool waitForRequests(std::size_t count, double maxSeconds = kHangGuardSeconds) const;

private:
    void record(const httplib::Request& request);

    static constexpr std::size_t kThreads = 64;

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    bool started_ = false;
    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    std::vector<RecordedRequest> requests_;
};

// A port on 127.0.0.1 that was just listened on and closed: connecting to it
// is refused.
int closedLoopbackPort();

// Hostile replies, for tests of the limits a client puts on what it reads.
// The big bodies are streamed: the server never holds them whole, writes
// until the client goes away, and records how far it got.
//
//   auto stream = std::make_shared<StreamRecord>();
//   server.Post("/bomb", [stream](const auto&, auto& res) { setGzipBomb(res, kGzipBombBytes, stream); });
//   ... send the request ...
//   ASSERT_TRUE(stream->waitUntilEnded());
//   EXPECT_FALSE(stream->complete());  // the client gave up before the end
class StreamRecord {
public:
    // Body bytes (before compression) handed to the connection so far.
    std::uint64_t inflatedBytes() const;
    // Whether the server stopped writing: the body was complete or the
    // client had gone.
    bool ended() const;
    bool complete() const;
    // Waits until the stream ended, serving the main loop when called on the
    // main thread; `maxSeconds` only guards against a hang.
    bool waitUntilEnded(double maxSeconds = kHangGuardSeconds) const;

    void add(std::uint64_t bytes);
    void end(bool complete);

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::uint64_t inflated_ = 0;
    bool ended_ = false;
    bool complete_ = false;
};

// A valid JSON text nested `depth` arrays deep: "[[[...]]]".
std::string nestedJsonArrays(std::size_t depth);

// The size a gzip bomb inflates to: compressed it is more than the buffers of
// a loopback connection hold (some tens of megabytes), so the server cannot
// get to its end unless the client reads it all. How far the server got
// before it saw the client go says nothing of the client: while the client
// has not closed, the server compresses on into those buffers, a gigabyte of
// body a megabyte, as fast as the machine lets it. A plain body (setHugeBody)
// moves only as fast as the client reads.
inline constexpr std::uint64_t kGzipBombBytes = 64ull << 30;

// A gzip-encoded body ("Content-Encoding: gzip", chunked) that inflates to
// `inflatedBytes` bytes: white space ending in "{}", so a client that read it
// all would hold a valid JSON text. Compressed on the fly.
void setGzipBomb(httplib::Response& response, std::uint64_t inflatedBytes, std::shared_ptr<StreamRecord> record = {});

// A plain body of `bytes` bytes with that Content-Length: white space ending
// in "{}".
void setHugeBody(httplib::Response& response, std::uint64_t bytes, std::shared_ptr<StreamRecord> record = {});

}  // namespace kest
