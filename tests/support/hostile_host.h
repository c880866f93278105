#pragma once
// A loopback host that answers every request the same bad way: a reply
// dripping a byte at a time, no answer at all, a gzip reply inflating to
// 64 GiB or a plain reply of 300 MB. The request-limit tables of the folders
// that send requests run their requests against it.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/support/hang_gate.h"
#include "tests/support/loopback_server.h"

namespace kest::testing {

enum class Misbehaviour { Drip, Stall, GzipBomb, Huge };

inline const char* nameOf(Misbehaviour m) {
    switch (m) {
        case Misbehaviour::Drip: return "drip";
        case Misbehaviour::Stall: return "stall";
        case Misbehaviour::GzipBomb: return "gzip bomb";
        case Misbehaviour::Huge: return "300 MB";
    }
    return "";
}

// One host for every service (account, avatar, bus, update) that answers
// every request the same bad way.
class HostileHost {
public:
    HostileHost()
        : server_([this](httplib::Server& s) {
              auto handler = [this](const httplib::Request&, httplib::Response& res) { answer(res); };
              s.Get(R"(/.*)", handler);
              s.Post(R"(/.*)", handler);
          }) {}
    ~HostileHost() {
        stopping_ = true;
        gate_.releaseAll();
        server_.stop();
    }

    void set(Misbehaviour m) {
        std::lock_guard<std::mutex> lock(mutex_);
        mode_ = m;
        stream_ = std::make_shared<StreamRecord>();
    }
    std::shared_ptr<StreamRecord> stream() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stream_;
    }
    std::string baseUrl() const { return server_.baseUrl(); }
    // Requests that reached the host so far.
    int requests() const { return requests_.load(); }
    void releaseAll() { gate_.releaseAll(); }
    // Lets the one stalled request of a case go (its client gave up already).
    void releaseOne() { gate_.release(1); }

private:
    void answer(httplib::Response& res) {
        ++requests_;
        Misbehaviour mode;
        std::shared_ptr<StreamRecord> record;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            mode = mode_;
            record = stream_;
        }
        switch (mode) {
            case Misbehaviour::Stall:
                gate_.pass();  // until the test ends
                res.status = 500;
                return;
            case Misbehaviour::GzipBomb: setGzipBomb(res, kGzipBombBytes, record); return;
            case Misbehaviour::Huge: setHugeBody(res, 300ull << 20, record); return;
            case Misbehaviour::Drip:
                // A space every 20 ms, until the client goes away (bounded
                // in time so the server stops by itself).
                res.set_chunked_content_provider("application/json",
                                                 [this, record](std::size_t, httplib::DataSink& sink) {
                                                     for (int i = 0; i < 3000 && !stopping_; ++i) {
                                                         if (!sink.write(" ", 1)) break;
                                                         record->add(1);
                                                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                                     }
                                                     record->end(false);
                                                     sink.done();
                                                     return true;
                                                 });
                return;
        }
    }

    HangGate gate_;
    std::mutex mutex_;
    Misbehaviour mode_ = Misbehaviour::Stall;
    std::shared_ptr<StreamRecord> stream_ = std::make_shared<StreamRecord>();
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    LoopbackServer server_;  // last: it serves the members above
};

// How a request ended: still running, or on its failure or success path.
struct Outcome {
    std::atomic<int> state{0};  // 0 running, 1 failure, 2 success
};

}  // namespace kest::testing
