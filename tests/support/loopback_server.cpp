#include "tests/support/loopback_server.h"

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "tests/support/wait_until.h"

namespace kest {

namespace {

// Compares byte by byte after lowering each byte. The cast to unsigned char keeps bytes above 127
// from reaching std::tolower as negative values. Strings of different length never match.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

// Query and url-encoded form fields are searched first, and only then multipart parts with no
// filename, so a file part named like a text field is never returned here. With duplicate keys,
// find() yields the first of the equal keys.
std::optional<std::string> RecordedRequest::param(const std::string& name) const {
    if (auto it = params.find(name); it != params.end()) return it->second;
    for (const File& part : files) {
        if (part.name == name && part.filename.empty()) return part.content;
    }
    return std::nullopt;
}

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    // Names are stored as sent and the multimap orders them by exact spelling, so a
    // case-insensitive lookup has to scan every entry. When several spellings match, the first in
    // key order wins.
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) return value;
    }
    return std::nullopt;
}

const RecordedRequest::File* RecordedRequest::file(const std::string& name) const {
    for (const File& part : files) {
        // Unlike param(), any part with this name matches, text fields included. The pointer lives
        // only as long as this RecordedRequest's files vector is unchanged.
        if (part.name == name) return &part;
    }
    return nullptr;
}

// Delegates with false so the Setup callback registers its handlers on server_ before start()
// opens the port. An empty Setup is skipped.
LoopbackServer::LoopbackServer(Setup setup) : LoopbackServer(false) {
    if (setup) setup(*server_);
    start();
}

LoopbackServer::LoopbackServer(bool startNow) : server_(std::make_unique<httplib::Server>()) {
    // A hanging fake keeps each request it holds on one of these threads:
    // enough of them that the requests of a long walk never wait unheld in
    // the queue behind the held ones.
    server_->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    // Recorded before the response is written, so a client holding its
    // response always finds its request here.
    server_->set_post_routing_handler([this](const httplib::Request& request, httplib::Response&) { record(request); });
    if (startNow) start();
}

// The post-routing handler captures this, so serving must end and its thread be joined before the
// members go away.
LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::start() {
    // A second call returns here, keeping the first port and thread.
    if (started_) return;
    // The system picks a free port and bind_to_any_port returns it, or a negative value on
    // failure.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("loopback server: cannot bind 127.0.0.1");
    started_ = true;
    // The socket already listens: connections made from now on wait in its backlog.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only takes effect once the serving loop has started.
    while (!server_->is_running()) std::this_thread::yield();
}

void LoopbackServer::stop() {
    // A server never started, or already stopped, is left alone, so the destructor may always call
    // this.
    if (!started_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    started_ = false;
}

std::string LoopbackServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

// A leading slash is not doubled: url("/a?b=1") and url("a?b=1") both give baseUrl() + "/a?b=1",
// and url("") gives baseUrl() + "/".
std::string LoopbackServer::url(const std::string& pathAndQuery) const {
    if (!pathAndQuery.empty() && pathAndQuery.front() == '/') return baseUrl() + pathAndQuery;
    return baseUrl() + "/" + pathAndQuery;
}

void LoopbackServer::record(const httplib::Request& request) {
    // The copy is built outside the lock, so concurrent requests on the pool's threads hold mutex_
    // only for the push_back.
    RecordedRequest entry;
    entry.method = request.method;
    entry.path = request.path;
    entry.params.insert(request.params.begin(), request.params.end());
    entry.body = request.body;
    entry.headers.insert(request.headers.begin(), request.headers.end());
    // request.files is keyed by field name, so parts are appended in that key order, each with its
    // own name, filename, type and content.
    for (const auto& [name, part] : request.files) {
        entry.files.push_back({part.name, part.filename, part.content_type, part.content});
    }
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(entry));
    }
    // Notifying after the lock is released lets woken waiters take mutex_ at once. wakeMain rouses
    // a wait on the main thread, which serves the main loop meanwhile, so that it rechecks the
    // count.
    recorded_.notify_all();
    RunLoop::wakeMain();
}

// Returns a copy so the caller can read it while server threads keep appending.
std::vector<RecordedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// The path has no query, so requestsTo("/a") matches a request to "/a?x=1" but not one to "/a/".
std::vector<RecordedRequest> LoopbackServer::requestsTo(const std::string& path) const {
    std::vector<RecordedRequest> matching;
    std::lock_guard lock(mutex_);
    for (const RecordedRequest& request : requests_) {
        if (request.path == path) matching.push_back(request);
    }
    return matching;
}

std::optional<RecordedRequest> LoopbackServer::lastRequest() const {
    std::lock_guard lock(mutex_);
    if (requests_.empty()) return std::nullopt;
    return requests_.back();
}

std::size_t LoopbackServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void LoopbackServer::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// Passes mutex_ and recorded_, the pair that record() locks and notifies, so each new request lets
// the predicate be checked again.
bool LoopbackServer::waitForRequests(std::size_t count, double maxSeconds) const {
    return waitUntil(
        mutex_, recorded_, [&] { return requests_.size() >= count; }, maxSeconds);
}

// Binds to port 0 on the loopback address so the system chooses a free port, listens, and reads
// the port back. Closing the socket then leaves nothing listening there. Any failing step yields
// 0.
int closedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0) {
        socklen_t length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

}  // namespace kest

namespace kest {

// ---------------------------------------------------------------- hostile replies

std::uint64_t StreamRecord::inflatedBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inflated_;
}

bool StreamRecord::ended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
}

bool StreamRecord::complete() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return complete_;
}

bool StreamRecord::waitUntilEnded(double maxSeconds) const {
    return waitUntil(
        mutex_, changed_, [this] { return ended_; }, maxSeconds);
}

// No notification here: waiters wait only for ended_.
void StreamRecord::add(std::uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    inflated_ += bytes;
}

// Only the first call counts, so a provider that finished with end(true) stays complete when the
// releaser later calls end(false).
void StreamRecord::end(bool complete) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return;
    ended_ = true;
    complete_ = complete;
    changed_.notify_all();
    RunLoop::wakeMain();
}

// nestedJsonArrays(3) gives "[[[]]]"; depth 0 gives an empty string.
std::string nestedJsonArrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

namespace {

// Largest piece of uncompressed body produced per provider call: 1 MiB.
constexpr std::size_t kStreamChunk = 1 << 20;

// Bytes [offset, offset + length) of a body of `total` bytes: white space
// ending in "{}".
std::string paddedJsonPart(std::uint64_t offset, std::size_t length, std::uint64_t total) {
    std::string part(length, ' ');
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint64_t at = offset + i;
        // Only the last two positions get braces. With total 10, at 8 maps to index 0 '{' and at 9
        // to index 1 '}', and every other byte stays a space. Working from absolute offsets lets
        // any slice be produced on its own.
        if (at + 2 >= total && at < total) part[i] = "{}"[at + 2 - total];
    }
    return part;
}

struct GzipStream {
    explicit GzipStream(std::uint64_t total) : total(total) {
        // Window bits 15 + 16 make zlib write a gzip header and trailer rather than a zlib stream,
        // matching Content-Encoding: gzip.
        deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    }
    ~GzipStream() { deflateEnd(&stream); }
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    // Compresses the next part of the body; empty once everything was given.
    std::string next() {
        if (finished) return {};
        // The min is taken in 64 bits before narrowing, so a total beyond size_t still yields a
        // chunk of at most kStreamChunk.
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kStreamChunk, total - offset));
        std::string input = paddedJsonPart(offset, length, total);
        offset += length;
        const bool last = offset == total;
        std::string out;
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(input.size());
        char buffer[16384];
        int result = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            // Z_NO_FLUSH lets zlib hold input back, so a middle call may return little or nothing.
            // Z_FINISH on the last chunk flushes everything and writes the trailer.
            result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0 || (last && result != Z_STREAM_END));
        finished = last;
        return out;
    }

    z_stream stream{};
    std::uint64_t total;
    std::uint64_t offset = 0;
    bool finished = false;
};

}  // namespace

void setGzipBomb(httplib::Response& response, std::uint64_t inflatedBytes, std::shared_ptr<StreamRecord> record) {
    if (!record) record = std::make_shared<StreamRecord>();
    // Shared with the provider lambda so successive calls continue one compressor and one offset.
    auto gzip = std::make_shared<GzipStream>(inflatedBytes);
    response.set_header("Content-Encoding", "gzip");
    // An octet-stream type keeps the server from compressing the body again.
    response.set_chunked_content_provider(
        "application/octet-stream",
        [gzip, record](std::size_t, httplib::DataSink& sink) {
            const std::uint64_t before = gzip->offset;
            const std::string part = gzip->next();
            // An empty part skips the write. A failed write means the client has gone, so the
            // stream ends incomplete and returning false stops the provider.
            if (!part.empty() && !sink.write(part.data(), part.size())) {
                record->end(false);
                return false;
            }
            // Counts uncompressed bytes, the advance of the offset, not the compressed size
            // written.
            record->add(gzip->offset - before);
            if (gzip->finished) {
                // done() ends the chunked body, and the record is marked complete only after the
                // last compressed part was accepted.
                sink.done();
                record->end(true);
            }
            return true;
        },
        [record](bool) { record->end(false); });
}

void setHugeBody(httplib::Response& response, std::uint64_t bytes, std::shared_ptr<StreamRecord> record) {
    if (!record) record = std::make_shared<StreamRecord>();
    response.set_content_provider(
        static_cast<std::size_t>(bytes), "application/octet-stream",
        [bytes, record](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // Each call writes at most 1 MiB of the remainder requested from offset; httplib calls
            // again for the rest.
            const std::size_t size = std::min(length, kStreamChunk);
            const std::string part = paddedJsonPart(offset, size, bytes);
            if (!sink.write(part.data(), part.size())) {
                record->end(false);
                return false;
            }
            record->add(size);
            // Complete once the write reaches exactly the declared length; with bytes at 3 MiB,
            // that is the piece at offset 2 MiB.
            if (offset + size == bytes) record->end(true);
            return true;
        },
        [record](bool) { record->end(false); });
}

}  // namespace kest
