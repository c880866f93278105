// The update-check request and the parse of its replies (one table), the
// version of an installed city database and its schema test (read-only opens
// that never create a file).

#include "store/update_control.h"

#include "platform/foundation/paths.h"
#include "store/database_file_control.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/loopback_server.h"
#include "tests/support/service_hosts_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

namespace kest {
namespace update_control_test {

namespace fs = std::filesystem;

// Runs a loopback server whose handler for /checkupdate4.php answers with the reply and status
// last set by answer(). It also points the update service host variable at that server, and
// TearDown restores the host.
class UpdateControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler runs on the server's thread, so it reads reply_ and status_ under the same
        // mutex that answer() writes them with.
        server_.server().Get("/checkupdate4.php", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            res.status = status_;
            res.set_content(reply_, "application/json");
        });
        server_.start();
        ::setenv("KEST_INFO_UpdateServiceHost", (server_.baseUrl() + "/").c_str(), 1);
    }
    void TearDown() override { kest::testing::restoreServiceHost("UpdateServiceHost"); }
    // Sets what every later request is answered with. The status defaults to 200.
    void answer(std::string reply, int status = 200) {
        std::lock_guard<std::mutex> lock(mutex_);
        reply_ = std::move(reply);
        status_ = status;
    }

    CityTestHome home_;
    LoopbackServer server_{false};
    std::mutex mutex_;
    std::string reply_;
    int status_ = 200;
};

// Table-driven test. Each case sets a reply, runs one check, expects exactly one GET with that
// kind's query parameters, and, when a result is expected, compares every UpdateInfo field.
TEST_F(UpdateControlTest, RepliesBecomeUpdateInfos) {
    struct Case {
        const char* label;
        bool software;
        std::string reply;
        int status;
        // expected; nullopt: no UpdateInfo
        std::optional<UpdateInfo> info;
    };
    // Builds the expected result of a software check: success, isSoftware, and current version
    // 4.2.0 as passed below. fill then applies the case's own fields, and all other fields keep
    // their defaults.
    auto app = [](auto fill) {
        UpdateInfo i;
        i.isSucceed = true;
        i.isSoftware = true;
        i.currentVersion = "4.2.0";
        fill(i);
        return std::optional<UpdateInfo>(i);
    };
    // Does the same for a city check, with the database version and both city names that the call
    // below passes.
    auto city = [](auto fill) {
        UpdateInfo i;
        i.isSucceed = true;
        i.currentVersion = "20230101";
        i.mCity = "北京";
        i.eCity = "beijing";
        fill(i);
        return std::optional<UpdateInfo>(i);
    };
    // An update or store flag that is a number, a boolean, the empty text or absent gives a
    // result. Null, a list, an object, other text or a space gives none. So do an error status, an
    // empty body, non-JSON and a top-level array.
    const Case cases[] = {
        {"app update", true,
         R"({"update":1,"ver":"4.3.0","url":"http://dl.example/kest","size":100,"zipsize":2048,"appstoreupdate":"0","changelog":["a","b"]})",
         200, app([](UpdateInfo& i) {
             i.hasUpdate = true;
             i.newestVersion = "4.3.0";
             i.URL = "http://dl.example/kest";
             i.size = 100;
             i.zipsize = 2048;
             i.changelog = std::vector<std::string>{"a", "b"};
         })},
        {"store update, texts as numbers", true,
         R"({"update":"0","appstoreupdate":"1","appstorever":4.5,"appstoreurl":"https://store.example/app","size":"77"})",
         200, app([](UpdateInfo& i) {
             // The texts "1" and "77" count as a flag and a size, and the number 4.5 becomes the
             // version text "4.5".
             i.appstorehasUpdate = true;
             i.appstoreNewestVersion = "4.5";
             i.appstoreURL = "https://store.example/app";
             i.size = 77;
         })},
        {"nulls and absent keys", true, R"({"update":0,"url":null,"ver":"","appstorever":null})", 200,
         app([](UpdateInfo&) {})},
        // The service leaves the update flag out when there is none.
        {"no update field", true, R"({"url":null,"ver":"","appstorever":null})", 200, app([](UpdateInfo&) {})},
        {"nothing but a version", false, R"({"ver":"20230101"})", 200,
         city([](UpdateInfo& i) { i.newestVersion = "20230101"; })},
        // An empty value is no update, as an absent one.
        {"update the empty text", false, R"({"update":"","ver":""})", 200, city([](UpdateInfo&) {})},
        {"both flags the empty text", true, R"({"update":"","appstoreupdate":"","ver":"","appstorever":""})", 200,
         app([](UpdateInfo&) {})},
        {"store flag of another type", true, R"({"appstoreupdate":[1]})", 200, std::nullopt},
        {"store flag null", true, R"({"update":0,"appstoreupdate":null})", 200, std::nullopt},
        {"store flag an object", true, R"({"update":0,"appstoreupdate":{}})", 200, std::nullopt},
        {"store flag a text", true, R"({"update":0,"appstoreupdate":"no"})", 200, std::nullopt},
        {"update null", false, R"({"update":null,"ver":"2"})", 200, std::nullopt},
        {"update a text", false, R"({"update":"yes","ver":"2"})", 200, std::nullopt},
        {"update a list", false, R"({"update":[1],"ver":"2"})", 200, std::nullopt},
        {"update an object", false, R"({"update":{},"ver":"2"})", 200, std::nullopt},
        {"update a space", false, R"({"update":" ","ver":"2"})", 200, std::nullopt},
        {"update missing in a city check", false, R"({"ver":"2","url":"http://u/zip/beijing_2.data.zip"})", 200,
         city([](UpdateInfo& i) {
             // With no update flag, a city check still carries the version and URL, while
             // hasUpdate stays false.
             i.newestVersion = "2";
             i.URL = "http://u/zip/beijing_2.data.zip";
         })},
        {"size beyond 32 bits", false,
         R"({"update":true,"size":3000000000,"zipsize":5,"url":"http://u/zip/beijing_2.data.zip"})", 200,
         city([](UpdateInfo& i) {
             i.hasUpdate = true;
             // 3000000000 does not fit in int32_t, so the expected size is the value narrowed to
             // 32 bits, -1294967296.
             i.size = static_cast<int32_t>(3000000000u);
             i.zipsize = static_cast<int32_t>(3000000000u);
             i.URL = "http://u/zip/beijing_2.data.zip";
         })},
        {"size not a number", false, R"({"update":1,"size":"many"})", 200,
         city([](UpdateInfo& i) { i.hasUpdate = true; })},
        {"not JSON", true, "<html>oops", 200, std::nullopt},
        {"a JSON array", true, "[1,2]", 200, std::nullopt},
        {"status 500", false, "", 500, std::nullopt},
        {"empty body", true, "", 200, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // This sets the reply before the check, and clearRequests next makes requestCount cover
        // this case alone.
        answer(c.reply, c.status);
        server_.clearRequests();
        // A software check is given "ignored" city names, and below its query must carry no city
        // parameter.
        auto info = c.software ? UpdateControl::updateWithVersion("4.2.0", true, "ignored", "ignored")
                               : UpdateControl::updateWithVersion("20230101", false, "北京", "beijing");
        ASSERT_EQ(info.has_value(), c.info.has_value());
        // Exactly one request is expected even for cases that give no result, such as status 500
        // or bad JSON.
        ASSERT_EQ(server_.requestCount(), 1u);
        const RecordedRequest request = *server_.lastRequest();
        EXPECT_EQ(request.method, "GET");
        if (c.software) {
            EXPECT_EQ(request.param("appver"), std::optional<std::string>("4.2.0"));
            EXPECT_FALSE(request.param("city"));
        } else {
            EXPECT_EQ(request.param("city"), std::optional<std::string>("beijing"));
            EXPECT_EQ(request.param("dbver"), std::optional<std::string>("20230101"));
        }
        // A case that gives no result has nothing more to compare.
        if (!info) continue;
        const UpdateInfo& want = *c.info;
        EXPECT_EQ(info->isSucceed, want.isSucceed);
        EXPECT_EQ(info->isSoftware, want.isSoftware);
        EXPECT_EQ(info->hasUpdate, want.hasUpdate);
        EXPECT_EQ(info->appstorehasUpdate, want.appstorehasUpdate);
        EXPECT_EQ(info->currentVersion, want.currentVersion);
        EXPECT_EQ(info->newestVersion, want.newestVersion);
        EXPECT_EQ(info->appstoreNewestVersion, want.appstoreNewestVersion);
        EXPECT_EQ(info->size, want.size);
        EXPECT_EQ(info->zipsize, want.zipsize);
        EXPECT_EQ(info->mCity, want.mCity);
        EXPECT_EQ(info->eCity, want.eCity);
        EXPECT_EQ(info->URL, want.URL);
        EXPECT_EQ(info->appstoreURL, want.appstoreURL);
        EXPECT_EQ(info->changelog, want.changelog);
    }
}

TEST_F(UpdateControlTest, NoServerNoInfo) {
    ::setenv("KEST_INFO_UpdateServiceHost", ("http://127.0.0.1:" + std::to_string(closedLoopbackPort())).c_str(), 1);
    EXPECT_FALSE(UpdateControl::updateWithVersion("4.2.0", true, "", ""));
}

TEST_F(UpdateControlTest, CheckNullGivesTextForEveryValue) {
    // A null value and the empty text give "", text comes back unchanged, and a number gives its
    // decimal text.
    EXPECT_EQ(UpdateControl::checkNull(Value()), "");
    EXPECT_EQ(UpdateControl::checkNull(Value("")), "");
    EXPECT_EQ(UpdateControl::checkNull(Value("x")), "x");
    EXPECT_EQ(UpdateControl::checkNull(Value(12)), "12");
}

// Installs databases with and without a version row, one without the walk table, a text file, a
// directory, a missing name and an empty name. It checks the version read and the schema test for
// each, and that no file appears.
TEST_F(UpdateControlTest, CityVersionsAreReadWithoutCreatingFiles) {
    CityDbBuilder city;
    city.category(1, "公交线路").line(1, "1路").station(1, "站", "ZHAN");
    // A copy of the builder, so the dated and undated databases hold the same lines and stations
    // and differ only in lastdate.
    CityDbBuilder dated = city;
    dated.lastdate("20230101");
    home_.install(dated, "dated");
    home_.install(city, "undated");  // info without a row
    CityDbBuilder old = dated;
    // Without the walk table the version is still read, but the schema test fails.
    old.withoutWalkTable();
    home_.install(old, "older");
    std::ofstream(home_.cityDbPath("garbage")) << "not a database at all, just some text";
    // A directory at a database path must read as no version and not current.
    fs::create_directories(home_.cityDbPath("folder"));
    struct Case {
        const char* pinyin;
        std::optional<std::string> version;
        bool current;
    } cases[] = {{"dated", "20230101", true},      {"undated", std::nullopt, true}, {"older", "20230101", false},
                 {"garbage", std::nullopt, false}, {"folder", std::nullopt, false}, {"missing", std::nullopt, false},
                 {"", std::nullopt, false}};
    // A snapshot of the caches folder, to show afterwards that read-only opens created nothing,
    // not even for the missing or empty names.
    const auto before = Files::listRecursive(Paths::caches());
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateControl::getCityVersion(c.pinyin), c.version) << c.pinyin;
        EXPECT_EQ(UpdateControl::checkNewVersionDatabase(c.pinyin), c.current) << c.pinyin;
    }
    EXPECT_EQ(Files::listRecursive(Paths::caches()), before);  // nothing created, no journal left
}

}  // namespace update_control_test
}  // namespace kest
