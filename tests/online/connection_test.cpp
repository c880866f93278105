/*
 * Checks the shared Connection's reachability bookkeeping and ConnectionControl's plain requests
 * against a loopback server. ConnectionTest points the update host at the server through an
 * environment variable, so the probe URL the connection builds lands on that server; its TearDown
 * stops monitoring and empties the status block, because the singleton would otherwise carry them
 * into later tests. ConnectionControlTest serves a reply the test can change on GET and POST
 * /list, records the targets of the GETs, and adds a 404 route, so query building, escaping and
 * JSON parsing can be checked from the server's side.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "online/connection.h"
#include "store/connection_control.h"
#include "platform/foundation/log.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/run_loop.h"
#include "tests/support/loopback_server.h"

namespace kest {
namespace {

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::setMainThread();
        // The run loop is emptied so work queued by an earlier test cannot run during this one.
        RunLoop::main().clear();
        ::setenv("KEST_INFO_UpdateServiceHost", server.baseUrl().c_str(), 1);
    }
    void TearDown() override {
        Reachability::shared().stopMonitoring();
        // The shared connection keeps its block between tests unless it is replaced here with an
        // empty one.
        Connection::sharedConnection().setStatusChangeBlock({});
        RunLoop::main().clear();
    }
    LoopbackServer server;
};

TEST_F(ConnectionTest, OfflineUntilTheFirstReportThenFollowsTheProbe) {
    Connection& connection = Connection::sharedConnection();
    EXPECT_EQ(&connection, &Connection::sharedConnection());
    // Resetting reachability and then calling setReachabilityStatus starts the watch afresh, with
    // status -1 until the first report arrives.
    Reachability::shared().resetForTesting();
    connection.setReachabilityStatus();  // start over, watching this test's server
    EXPECT_EQ(connection.networkReachabilityStatus(), -1);
    EXPECT_TRUE(connection.isInitialCheck());
    EXPECT_FALSE(connection.isReachability());
    EXPECT_EQ(connection.networkHttpClient(), server.baseUrl() + "/checkupdate4.php");

    // The first probe reaches this test's server, ends the initial check and gives status 2.
    ASSERT_TRUE(waitUntil([&] { return !connection.initialCheck(); }));
    EXPECT_EQ(connection.networkReachabilityStatus(), 2);
    EXPECT_TRUE(connection.isReachability());
}

TEST_F(ConnectionTest, EachReportIsStoredAndLoggedBeforeTheNewestBlockRuns) {
    Connection& connection = Connection::sharedConnection();
    Reachability::shared().stopMonitoring();
    std::vector<std::string> lines;
    std::mutex mutex;
    Log::setSink([&](std::string_view line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(line);
    });
    int firstCalls = 0;
    // The second setStatusChangeBlock replaces this one, so firstCalls must stay at zero.
    connection.setStatusChangeBlock([&](int) { ++firstCalls; });
    std::vector<std::pair<int, bool>> seen;
    connection.setStatusChangeBlock(
        [&](int status) { seen.emplace_back(status, Connection::sharedConnection().isReachability()); });

    // The bool column is what isReachability must report at that moment: true for 1 and 2, false
    // for 0.
    const std::pair<int, bool> reports[] = {{1, true}, {0, false}, {2, true}, {0, false}};
    // Each report reaches the block before setStatusForTesting returns, since seen is checked
    // right after with no waiting.
    for (const auto& [status, reachable] : reports) Reachability::shared().setStatusForTesting(status);
    // The sink is removed before the checks so no later log line is appended while the vector is
    // read.
    Log::setSink({});

    EXPECT_EQ(firstCalls, 0);
    ASSERT_EQ(seen.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(seen[i], reports[i]);
    EXPECT_FALSE(connection.initialCheck());
    // Log lines may be written from other threads, so reading them takes the same mutex as the
    // sink.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "_networkReachabilityStatus:1"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "_networkReachabilityStatus:0"), lines.end());
}

TEST_F(ConnectionTest, DefaultStatusIsNotReachable) {
    Connection& connection = Connection::sharedConnection();
    Reachability::shared().stopMonitoring();
    connection.setNetworkReachabilityStatus(2);
    // The default overrides the stored 2 with 0, which isReachability treats as unreachable.
    connection.setDefaultReachabilityStatus();
    EXPECT_EQ(connection.networkReachabilityStatus(), 0);
    EXPECT_FALSE(connection.isReachability());
}

// ---- Plain requests ----

class ConnectionControlTest : public ::testing::Test {
protected:
    ConnectionControlTest()
        : server([this](httplib::Server& s) {
              s.Get("/list", [this](const httplib::Request& request, httplib::Response& response) {
                  std::lock_guard<std::mutex> lock(mutex);
                  // Only GET targets are recorded, so the raw query text, including a bare "?",
                  // can be compared.
                  targets.push_back(request.target);
                  response.set_content(reply, "application/json");
              });
              s.Post("/list", [this](const httplib::Request&, httplib::Response& response) {
                  response.set_content(reply, "application/json");
              });
              s.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
                  // A 404 with a JSON body, used to show that the body is parsed whatever the
                  // status is.
                  response.status = 404;
                  response.set_content(R"({"error":"not here"})", "application/json");
              });
          }) {}

    std::mutex mutex;
    std::vector<std::string> targets;
    std::string reply = R"({"version":"4.3.0"})";
    // The server is declared last, so the mutex, targets and reply its handlers use are built
    // before it starts and destroyed after it stops.
    LoopbackServer server;
};

TEST_F(ConnectionControlTest, GetWithoutParametersKeepsTheBareQuestionMark) {
    std::optional<Value> result = ConnectionControl::connectWithUrl(server.url("/list"), "get");
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["version"], "4.3.0");
    ASSERT_EQ(targets.size(), 1u);
    // Even with no parameters the "?" separator is kept, giving "/list?".
    EXPECT_EQ(targets[0], "/list?");
    EXPECT_EQ(server.lastRequest()->method, "GET");
}

TEST_F(ConnectionControlTest, EscapedValuesStayOneFieldInBothMethods) {
    Value params = Value{{"appver", "4.2.0"}, {"city", "a&b=c 上海"}, {"n", 3}};
    // Upper-case "GET" is included to show that only the lower-case "get" selects GET; the
    // expected method below is POST for it.
    for (const char* method : {"get", "post", "GET"}) {
        server.clearRequests();
        ASSERT_TRUE(ConnectionControl::connectWithUrl(server.url("/list"), method, params)) << method;
        RecordedRequest request = *server.lastRequest();
        EXPECT_EQ(request.method, std::string(method) == "get" ? "GET" : "POST") << method;
        EXPECT_EQ(request.param("city"), "a&b=c 上海") << method;
        EXPECT_EQ(request.param("n"), "3") << method;
        // The "&" and "=" inside the city value must not split it into a separate field named b.
        EXPECT_EQ(request.params.count("b"), 0u) << method;
        EXPECT_EQ(request.params.size(), 3u) << method;
    }
    // Worked example: "&" becomes %26, "=" %3D, the space %20, and each UTF-8 byte of the two
    // Chinese characters its own %XX; an empty Value gives empty text.
    EXPECT_EQ(ConnectionControl::queryText(params), "appver=4.2.0&city=a%26b%3Dc%20%E4%B8%8A%E6%B5%B7&n=3");
    EXPECT_EQ(ConnectionControl::queryText(Value()), "");
}

TEST_F(ConnectionControlTest, RepliesThatAreNotAJsonContainerGiveNothing) {
    // A bare array or object parses; plain text, an empty body and a bare number all give nothing.
    const std::pair<std::string, std::optional<Value>> cases[] = {
        {"[]", Value::array()}, {R"({"a":[1,2]})", Value{{"a", {1, 2}}}}, {"ok", std::nullopt}, {"", std::nullopt},
        {"42", std::nullopt},
    };
    for (const auto& [body, expected] : cases) {
        reply = body;
        EXPECT_EQ(ConnectionControl::connectWithUrl(server.url("/list"), "get"), expected) << body;
    }
    // The body counts whatever the status.
    EXPECT_EQ(ConnectionControl::connectWithUrl(server.url("/missing"), "get"), (Value{{"error", "not here"}}));
    // A URL text that forms no URL is never sent.
    server.clearRequests();
    for (const std::string& path : {std::string("/li st"), std::string("/列表"), std::string("/list?a=\"b\"")})
        for (const char* method : {"get", "post"})
            EXPECT_FALSE(ConnectionControl::connectWithUrl(server.url(path), method)) << path << " " << method;
    EXPECT_EQ(server.requestCount(), 0u);
    // Nothing listens on this port, so the connection is refused and both methods give nothing.
    std::string refused = "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/list";
    EXPECT_FALSE(ConnectionControl::connectWithUrl(refused, "get"));
    EXPECT_FALSE(ConnectionControl::connectWithUrl(refused, "post", Value{{"a", "1"}}));
}

}  // namespace
}  // namespace kest
