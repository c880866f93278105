// The long transfer of HttpClient: progress as the body arrives, cancel from
// another thread, and only http and https addresses fetched.

#include "platform/foundation/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "tests/support/hang_gate.h"
#include "tests/support/loopback_server.h"

namespace kest {
namespace http_transfer_test {

constexpr std::size_t kBodyBytes = 256 * 1024;

class HttpTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.server().Get("/package", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(kBodyBytes, "application/zip",
                                     [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         // Half, then wait for the test, then the rest.
                                         if (offset == 0) return sink.write(body_.data(), kBodyBytes / 2);
                                         gate_.pass();
                                         return sink.write(body_.data() + offset, kBodyBytes - offset);
                                     });
        });
        server_.start();
    }
    void TearDown() override { gate_.releaseAll(); }

    std::string body_ = std::string(kBodyBytes, 'k');
    HangGate gate_;
    LoopbackServer server_{false};
};

TEST_F(HttpTransferTest, ProgressCountsTheBodyAsItArrives) {
    gate_.releaseAll();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    HttpTransferControl control;
    control.progress = [&](std::uint64_t received, std::uint64_t announced) { seen.emplace_back(received, announced); };
    HttpResponse response = HttpClient::transfer(HttpRequest::get(server_.url("/package")), control);
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.body, body_);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().first, kBodyBytes);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_LE(seen[i].first, kBodyBytes);
        if (i > 0) {
            EXPECT_GE(seen[i].first, seen[i - 1].first);
        }
        if (seen[i].second != 0) {
            EXPECT_EQ(seen[i].second, kBodyBytes);
        }
    }
}

TEST_F(HttpTransferTest, CancelAbortsAndEmptiesTheBody) {
    HttpTransferControl control;
    control.cancel = std::make_shared<std::atomic<bool>>(false);
    std::atomic<std::uint64_t> received{0};
    control.progress = [&](std::uint64_t r, std::uint64_t) { received = r; };
    HttpResponse response;
    std::thread transfer([&] { response = HttpClient::transfer(HttpRequest::get(server_.url("/package")), control); });
    ASSERT_TRUE(gate_.waitForHeld(1));
    control.cancel->store(true);
    gate_.releaseAll();
    transfer.join();
    EXPECT_TRUE(response.cancelled);
    EXPECT_FALSE(response.ok());
    EXPECT_TRUE(response.body.empty());
    EXPECT_LT(received.load(), kBodyBytes);  // the second half never counted
}

TEST_F(HttpTransferTest, OnlyWebAddressesAreFetched) {
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/x"}) {
        HttpResponse response = HttpClient::transfer(HttpRequest::get(url), HttpTransferControl{});
        EXPECT_EQ(response.status, 0) << url;
        EXPECT_FALSE(response.error.empty()) << url;
        EXPECT_TRUE(response.body.empty()) << url;
    }
}

}  // namespace http_transfer_test
}  // namespace kest
