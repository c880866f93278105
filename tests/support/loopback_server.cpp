#include "tests/support/loopback_server.h"

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace kest {

namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> RecordedRequest::param(const std::string& name) const {
    if (auto it = params.find(name); it != params.end()) return it->second;
    for (const File& part : files) {
        if (part.name == name && part.filename.empty()) return part.content;
    }
    return std::nullopt;
}

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) return value;
    }
    return std::nullopt;
}

const RecordedRequest::File* RecordedRequest::file(const std::string& name) const {
    for (const File& part : files) {
        if (part.name == name) return &part;
    }
    return nullptr;
}

LoopbackServer::LoopbackServer(Setup setup) : LoopbackServer(false) {
    if (setup) setup(*server_);
    start();
}

LoopbackServer::LoopbackServer(bool startNow) : server_(std::make_unique<httplib::Server>()) {
    // Recorded before the response is written, so a client holding its
    // response always finds its request here.
    server_->set_post_routing_handler([this](const httplib::Request& request, httplib::Response&) { record(request); });
    if (startNow) start();
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::start() {
    if (started_) return;
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("loopback server: cannot bind 127.0.0.1");
    started_ = true;
    // The socket already listens: connections made from now on wait in its backlog.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only takes effect once the serving loop has started.
    while (!server_->is_running()) std::this_thread::yield();
}

void LoopbackServer::stop() {
    if (!started_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    started_ = false;
}

std::string LoopbackServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string LoopbackServer::url(const std::string& pathAndQuery) const {
    if (!pathAndQuery.empty() && pathAndQuery.front() == '/') return baseUrl() + pathAndQuery;
    return baseUrl() + "/" + pathAndQuery;
}

void LoopbackServer::record(const httplib::Request& request) {
    RecordedRequest entry;
    entry.method = request.method;
    entry.path = request.path;
    entry.params.insert(request.params.begin(), request.params.end());
    entry.body = request.body;
    entry.headers.insert(request.headers.begin(), request.headers.end());
    for (const auto& [name, part] : request.files) {
        entry.files.push_back({part.name, part.filename, part.content_type, part.content});
    }
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(entry));
    }
    recorded_.notify_all();
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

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

bool LoopbackServer::waitForRequests(std::size_t count, double maxSeconds) const {
    std::unique_lock lock(mutex_);
    return recorded_.wait_for(lock, std::chrono::duration<double>(maxSeconds),
                              [&] { return requests_.size() >= count; });
}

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
