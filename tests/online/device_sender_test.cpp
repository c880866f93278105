// Push-token registration against a loopback push service, and device names.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "online/device_sender.h"
#include "online/uidevice_ext.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "tests/support/loopback_server.h"
#include "tests/support/service_hosts_env.h"

namespace kest {
namespace {

// The platform's text of a 32-byte token: "<", eight groups of eight
// lower-case hex digits separated by spaces, ">".
const std::string kToken = "<0a1b2c3d 4e5f6071 8293a4b5 c6d7e8f9 01234567 89abcdef fedcba98 76543210>";

// Records every callback; both callbacks move held into released, which drops the delegate's
// owning pointer while keeping the sender alive until the delegate itself is destroyed.
class RecordingDelegate : public DeviceSenderDelegate {
public:
    void didSendDeviceSuccess(DeviceSender& sender) override {
        successes.push_back(&sender);
        // The body is copied inside the callback, while the sender is known to be alive.
        body = sender.receivedData();
        released = std::move(held);  // the delegate lets go of the sender here
    }
    void didSendDeviceFailed(DeviceSender& sender, const std::string& error) override {
        failures.push_back(&sender);
        lastError = error;
        released = std::move(held);
    }
    std::shared_ptr<DeviceSender> held;
    std::shared_ptr<DeviceSender> released;
    std::vector<DeviceSender*> successes;
    std::vector<DeviceSender*> failures;
    std::string body;
    std::string lastError;
};

class DeviceSenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::setMainThread();
        RunLoop::main().clear();
        server.server().Get("/softer.php", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;  // any status counts once the body arrived
            res.set_content("saved", "text/plain");
        });
        ::setenv("KEST_INFO_UpdateServiceHost", server.baseUrl().c_str(), 1);
        // The log is captured so tests can check what is and is not written.
        Log::setSink([this](std::string_view line) { logLines.emplace_back(line); });
    }
    void TearDown() override {
        Log::setSink({});
        // The host variable is restored so later tests are not left on this test's server.
        kest::testing::restoreServiceHost("UpdateServiceHost");
        RunLoop::main().clear();
    }
    bool logHas(const std::string& part) const {
        for (const auto& line : logLines) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }
    LoopbackServer server;
    std::vector<std::string> logLines;
};

TEST_F(DeviceSenderTest, SendsTheEscapedTokenAndReportsSuccessOnce) {
    RecordingDelegate delegate;
    // held owns the sender; the raw pointer is kept to compare with the one the callback passes
    // back.
    delegate.held = DeviceSender::initWithDelegate(&delegate);
    DeviceSender* sender = delegate.held.get();
    sender->sendDeviceToPushServer(kToken);
    // Waiting on either list means a failure also ends the wait instead of running into the
    // timeout.
    ASSERT_TRUE(waitUntil([&] { return !delegate.successes.empty() || !delegate.failures.empty(); }));

    ASSERT_EQ(delegate.successes.size(), 1u);
    EXPECT_TRUE(delegate.failures.empty());
    EXPECT_EQ(delegate.successes[0], sender);
    EXPECT_EQ(delegate.body, "saved");
    // held being null shows the success callback ran and let go of the sender.
    EXPECT_EQ(delegate.held, nullptr);

    ASSERT_EQ(server.requestCount(), 1u);
    const RecordedRequest request = *server.lastRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/softer.php");
    EXPECT_EQ(request.param("act"), "save");
    EXPECT_EQ(request.param("appId"), "739206158");
    EXPECT_EQ(request.param("token"), kToken);  // decoded by the server
    // The request is a bodiless GET even though it carries a text/html Content-Type.
    EXPECT_EQ(request.header("Content-Type"), "text/html");
    EXPECT_TRUE(request.body.empty());

    // The token never appears whole in the log.
    EXPECT_TRUE(logHas("---->发送设备id到："));
    // length=5 is the length of the body "saved", logged with the 500 status.
    EXPECT_TRUE(logHas("[connectionDidFinishLoading,status=500,length=5]"));
    EXPECT_FALSE(logHas("0a1b2c3d"));
}

TEST_F(DeviceSenderTest, TheUrlEscapesTheTokenBrackets) {
    // Worked example: "<" becomes %3C, each space %20 and ">" %3E, while the hex digits pass
    // through unchanged.
    const std::string url = DeviceSender::registrationUrl(kToken);
    EXPECT_EQ(url, server.baseUrl() + "/softer.php?act=save&appId=739206158&token=%3C0a1b2c3d%204e5f6071%208293a4b5%20"
                                      "c6d7e8f9%2001234567%2089abcdef%20fedcba98%2076543210%3E");
    // A token cannot add parameters of its own.
    EXPECT_EQ(DeviceSender::registrationUrl("a&act=drop").substr(url.find("token=")), "token=a%26act%3Ddrop");
}

TEST_F(DeviceSenderTest, ARefusedConnectionReportsFailureOnce) {
    ::setenv("KEST_INFO_UpdateServiceHost", ("http://127.0.0.1:" + std::to_string(closedLoopbackPort())).c_str(), 1);
    RecordingDelegate delegate;
    delegate.held = DeviceSender::initWithDelegate(&delegate);
    delegate.held->sendDeviceToPushServer(kToken);
    ASSERT_TRUE(waitUntil([&] { return !delegate.successes.empty() || !delegate.failures.empty(); }));
    EXPECT_TRUE(delegate.successes.empty());
    EXPECT_EQ(delegate.failures.size(), 1u);
    EXPECT_FALSE(delegate.lastError.empty());
    EXPECT_TRUE(logHas("[connection,didFailWithError="));
    // No request reached the loopback server, since the host now points elsewhere.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(DeviceSenderTest, ADelegateAnsweringNothingStillCompletesTheRequest) {
    // The base delegate is used as it is, so completion can only be seen through the log line.
    DeviceSenderDelegate silent;
    auto sender = DeviceSender::initWithDelegate(&silent);
    sender->sendDeviceToPushServer(kToken);
    ASSERT_TRUE(waitUntil([&] { return logHas("[connectionDidFinishLoading,status=500,length=5]"); }));
    EXPECT_EQ(server.requestCount(), 1u);
    // The sender is still owned by the local pointer, so its received data can be read after
    // completion.
    EXPECT_EQ(sender->receivedData(), "saved");
}

TEST(UIDeviceExtTest, NamesKnownCodesAndKeepsUnknownOnes) {
    // Known codes map to names; unknown codes, codes differing only in letter case, and the empty
    // string come back unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"iPhone1,1", "iPhone"},
        {"iPhone3,3", "Verizon iPhone 4"},
        {"iPhone5,2", "iPhone 5 (CDMA)"},
        {"iPod5,1", "iPod Touch 5"},
        {"iPad2,5", "iPad mini (WiFi)"},
        {"iPad3,4", "iPad with Retina Display (WiFi)"},
        {"x86_64", "iPhone Simulator"},
        {"i386", "iPhone Simulator"},
        {"iPhone6,1", "iPhone6,1"},
        {"iphone1,1", "iphone1,1"},
        {"", ""},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(UIDeviceExt::nameForCode(code), name) << code;
    // The device version is the name of this machine's own hardware code.
    EXPECT_EQ(UIDeviceExt::GetDeviceVersion(), UIDeviceExt::nameForCode(UIDeviceExt::hardwareCode()));
    EXPECT_FALSE(UIDeviceExt::hardwareCode().empty());
}

}  // namespace
}  // namespace kest
