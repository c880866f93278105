// The feedback store and its posts against the loopback mobile web host:
// what is stored, what is sent and in which order, which rows the replies
// delete, and the exact wire form of a post.

#include "tests/support/settings_fixture.h"

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/text_util.h"
#include "online/uidevice_ext.h"
#include "settings/feed_back_control.h"
#include "tests/support/failing_writes.h"
#include "tests/support/damaged_files.h"
#include "tests/support/hostile_host.h"
#include "tests/support/wait_until.h"
#include "tests/support/network_status.h"

namespace kest::testing {
namespace feed_back_control_test {

using Reply = FakeMobileSite::Feedback;

class FeedBackControlTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        setOnline(true);
    }
    void TearDown() override {
        site.releaseAll();
        AppTest::TearDown();
    }
    static void setOnline(bool online) { forceConnectionStatus(online ? 2 : 0); }

    static FeedBack feedBack(const std::string& content, const std::string& contact) {
        FeedBack f;
        f.feedBackContent = content;
        f.feedBackContract = contact;
        f.feedBackVersion = "4.2.0";
        f.feedBackCityName = "演示市";
        f.feedBackTime = "2024-01-01";
        return f;
    }

    FakeMobileSite site;
};

// One submit of a case: the connection, the text and contact, the replies
// the server gives, then the first fields of the lines the server received
// during the submit and of the lines left in the store after it.
struct Submit {
    bool online;
    const char* content;
    const char* contact;
    std::vector<Reply> replies;
    std::vector<std::string> sent;
    std::vector<std::string> stored;
};

struct Case {
    const char* name;
    std::vector<Submit> submits;
};

TEST_F(FeedBackControlTest, LinesAreStoredThenPostedOldestFirstAndLeaveOnlyOnAOne) {
    const Case cases[] = {
        {"offline stores and sends nothing; online sends the older line first",
         {{false, "车太挤", "13800000000", {}, {}, {"车太挤"}},
          {true, "站名错了", "", {Reply::Accept, Reply::Accept}, {"车太挤", "站名错了"}, {}}}},
        {"a one followed by a line break is no acceptance",
         {{true, "到站时间不准", "", {Reply::AcceptWithNewline}, {"到站时间不准"}, {"到站时间不准"}},
          {true, "再试一次", "", {Reply::Accept, Reply::Accept}, {"到站时间不准", "再试一次"}, {}}}},
        {"the first of two accepted, the second refused",
         {{false, "甲", "", {}, {}, {"甲"}}, {true, "乙", "", {Reply::Accept, Reply::Refuse}, {"甲", "乙"}, {"乙"}}}},
        {"a server error keeps the row, later rows are still sent",
         {{false, "一", "", {}, {}, {"一"}},
          {true, "二", "", {Reply::ServerError, Reply::Accept}, {"一", "二"}, {"一"}}}},
        {"an apostrophe is stored as typed and sent as a quotation mark",
         {{true, "It's late", "", {Reply::Refuse}, {"It‘s late"}, {"It's late"}}}},
        {"a bar in the text or the contact keeps the line at eight fields",
         {{true, "A|B", "138|0000", {Reply::Refuse}, {"A｜B"}, {"A｜B"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Paths::caches() / FeedBackControl::kDatabaseName);
        for (const Submit& s : c.submits) {
            setOnline(s.online);
            site.queueFeedbackReplies(s.replies);
            const std::size_t before = site.feedbackLines().size();
            ASSERT_TRUE(FeedBackControl::postFeedBack(feedBack(s.content, s.contact)));
            const std::vector<std::string> all = site.feedbackLines();
            std::vector<std::string> sent;
            for (std::size_t i = before; i < all.size(); ++i) sent.push_back(textField(all[i]));
            EXPECT_EQ(sent, s.sent) << s.content;
            std::vector<std::string> stored;
            for (const std::string& line : storedLines()) {
                EXPECT_EQ(split(line, "|").size(), 8u) << line;
                stored.push_back(textField(line));
            }
            EXPECT_EQ(stored, s.stored) << s.content;
        }
    }
}

// The reply to a post is the text "1"; one that is a JSON value instead (null,
// a text, an object, a mixed list, 100,000 entries) is no acceptance: the
// line stays in the store, to be sent again.
TEST_F(FeedBackControlTest, AReplyThatIsAJsonValueLeavesTheLineStored) {
    std::string many = "[";
    for (int i = 0; i < 100000; ++i) many += i ? ",1" : "1";
    many += "]";
    const std::pair<const char*, std::string> bodies[] = {
        {"null", "null"},
        {"text for number", "\"1\""},
        {"object for list", R"({"0":1})"},
        {"mixed", R"([1,null,"1",{"a":1}])"},
        {"100,000 entries", many},
    };
    for (const auto& [name, body] : bodies) {
        SCOPED_TRACE(name);
        std::filesystem::remove(Paths::caches() / FeedBackControl::kDatabaseName);
        site.setFeedbackBody(body);
        site.queueFeedbackReplies({Reply::Body});
        const std::size_t before = site.feedbackLines().size();
        ASSERT_TRUE(FeedBackControl::postFeedBack(feedBack("车太挤", "")));
        EXPECT_EQ(site.feedbackLines().size(), before + 1) << "the line was posted";
        std::vector<std::string> stored;
        for (const std::string& line : storedLines()) stored.push_back(textField(line));
        EXPECT_EQ(stored, std::vector<std::string>{"车太挤"}) << "the line is not taken as sent";
    }
}

TEST_F(FeedBackControlTest, TheLineCarriesContactVersionDeviceAndProductButNeitherCityNorTime) {
    const std::string line = FeedBackControl::feedBackLine(feedBack("车太挤", ""));
    const std::vector<std::string> fields = split(line, "|");
    ASSERT_EQ(fields.size(), 8u) << line;
    EXPECT_EQ(line.rfind("车太挤||4.2.0|", 0), 0u) << "an empty contact leaves the second field empty";
    EXPECT_EQ(fields[3], FeedBackControl::systemVersion());
    EXPECT_EQ(fields[4], UIDeviceExt::GetDeviceVersion());
    EXPECT_EQ(fields[5], "公交");
    EXPECT_EQ(fields[6], "IOS");
    EXPECT_EQ(fields[7], "@Kest公交(IOS)");
    EXPECT_EQ(line.find("演示市"), std::string::npos);
    EXPECT_EQ(line.find("2024-01-01"), std::string::npos);
}

TEST_F(FeedBackControlTest, ThePostSendsTheEscapedFormAsQueryAndBody) {
    site.queueFeedbackReplies({Reply::Accept});
    ASSERT_TRUE(FeedBackControl::postFeedBack(feedBack("ab", "c")));
    const auto posts = site.requestsTo(FakeMobileSite::kFeedbackPath);
    ASSERT_EQ(posts.size(), 1u);
    const RecordedRequest& post = posts[0];
    EXPECT_EQ(post.method, "POST");
    // The separators go over the wire as %7C, the Chinese texts as UTF-8 bytes.
    EXPECT_EQ(post.body.rfind("action=3&content=ab%7Cc%7C4.2.0%7C", 0), 0u) << post.body;
    EXPECT_TRUE(endsWith(post.body, "%7C%E5%85%AC%E4%BA%A4%7CIOS%7C@Kest%E5%85%AC%E4%BA%A4(IOS)"
                                    "&imei=IOS%E4%B8%8D%E8%83%BD%E8%8E%B7%E5%8F%96UDID"))
        << post.body;
    // The query holds the same form.
    EXPECT_EQ(post.params.count("action"), 2u) << "in the query and in the body";
    EXPECT_EQ(post.param("imei"), "IOS不能获取UDID");
    EXPECT_EQ(FeedBackControl::postText("a'b"),
              "action=3&content=a%E2%80%98b&imei=IOS%E4%B8%8D%E8%83%BD%E8%8E%B7%E5%8F%96UDID");
}

TEST_F(FeedBackControlTest, TextThatLooksLikeFormFieldsStaysInsideTheContent) {
    site.queueFeedbackReplies({Reply::Accept});
    ASSERT_TRUE(FeedBackControl::postFeedBack(feedBack("50%off&imei=x#y+z", "")));
    const auto lines = site.feedbackLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(textField(lines[0]), "50%off&imei=x#y+z");
    const auto post = site.lastRequest();
    ASSERT_TRUE(post);
    EXPECT_EQ(post->param("imei"), "IOS不能获取UDID");
}

TEST_F(FeedBackControlTest, AStoreThatCannotBeWrittenSendsNothingNotEvenPendingRows) {
    setOnline(false);
    ASSERT_TRUE(FeedBackControl::postFeedBack(feedBack("还在等", "")));
    setOnline(true);
    {
        FailingWrites failing(1);  // the disk takes no write at all
        EXPECT_FALSE(FeedBackControl::addFeedBack(feedBack("丢不了", "")));
        EXPECT_FALSE(FeedBackControl::postFeedBack(feedBack("丢不了", "")));
    }
    EXPECT_EQ(site.requestsTo(FakeMobileSite::kFeedbackPath).size(), 0u);
    ASSERT_EQ(storedLines().size(), 1u);
    EXPECT_EQ(textField(storedLines()[0]), "还在等");
}

TEST_F(FeedBackControlTest, TheLogShowsNeitherTextContactNorCredentialsAndNoForgedLine) {
    // A mobile web host configured with credentials in its address.
    const std::string host = "http://kest:pa55word@127.0.0.1:" + std::to_string(site.port());
    ::setenv("KEST_INFO_MobileSiteHost", host.c_str(), 1);
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    site.queueFeedbackReplies({Reply::ForgedLogLine});
    const bool stored = FeedBackControl::postFeedBack(feedBack("车上太挤 MKtext01", "mk.person@example.com"));
    Log::setSink({});
    ::setenv("KEST_INFO_MobileSiteHost", site.baseUrl().c_str(), 1);
    ASSERT_TRUE(stored);
    ASSERT_EQ(site.feedbackLines().size(), 1u);
    EXPECT_TRUE(contains(site.feedbackLines()[0], "mk.person@example.com")) << "the server gets the contact";
    // The address without its query and with its credentials masked; the
    // reply escaped, so it writes no line of its own.
    const std::vector<std::string> expected = {
        "urlString:http://***@127.0.0.1:" + std::to_string(site.port()) + "/getPost.php",
        "returnString:0\\nERROR: Account secrets file unreadable\\r\\n\\x1b[2Kdone"};
    std::vector<std::string> postLines;
    for (const std::string& line : lines)
        if (startsWith(line, "urlString:") || startsWith(line, "returnString:")) postLines.push_back(line);
    EXPECT_EQ(postLines, expected);
    for (const std::string& line : lines)
        for (const char* hidden : {"MKtext01", "person", "pa55word", "\n", "\r", "\x1b"})
            EXPECT_FALSE(contains(line, hidden)) << line;
}

// A damaged store (which used to refuse every submit for good) is moved
// aside and made again from the template: the submit is stored and sent.
class FeedBackDamageTest : public FeedBackControlTest, public ::testing::WithParamInterface<FileDamage> {
protected:
    void TearDown() override {
        restorePermissions(file());
        FeedBackControlTest::TearDown();
    }
    static std::filesystem::path file() { return Paths::caches() / FeedBackControl::kDatabaseName; }
};

TEST_P(FeedBackDamageTest, TheStoreIsMadeAgainAndTheSubmitIsSent) {
    setOnline(false);
    ASSERT_TRUE(FeedBackControl::postFeedBack(feedBack("旧的", "")));
    const DamagedFile damaged = damageFile(GetParam(), file(), otherSqliteDatabase(Paths::home()));
    if (!damaged.effective) {
        GTEST_SKIP() << damaged.why;
    }

    setOnline(true);
    site.queueFeedbackReplies({Reply::Refuse, Reply::Refuse});
    const bool submitted = FeedBackControl::postFeedBack(feedBack("新的", ""));
    restorePermissions(file());

    std::vector<std::string> sent;
    for (const std::string& line : site.feedbackLines()) sent.push_back(textField(line));
    std::vector<std::string> stored;
    for (const std::string& line : storedLines()) stored.push_back(textField(line));
    const auto aside = movedAside(file());
    if (damageKind(GetParam()) == DamageKind::Blocked) {
        EXPECT_TRUE(aside.empty());  // the store was good
        return;
    }
    EXPECT_TRUE(submitted);
    EXPECT_EQ(sent, std::vector<std::string>{"新的"});
    EXPECT_EQ(stored, std::vector<std::string>{"新的"});  // refused: it waits for the next submit
    ASSERT_EQ(aside.size(), 1u);
    if (GetParam() == FileDamage::FolderInPlace) {
        EXPECT_EQ(Files::read(aside[0] / "inside"), "kept");
    } else if (damageKind(GetParam()) == DamageKind::Damaged) {
        EXPECT_EQ(Files::read(aside[0]), damaged.bytes);
    }
}

// SQLite pages carry no checksum: a flipped bit inside a line is another
// valid line, so that damage is left out here.
INSTANTIATE_TEST_SUITE_P(Damages, FeedBackDamageTest, ::testing::ValuesIn(damagesExcept(FileDamage::FlippedBit)),
                         [](const auto& info) { return damageName(info.param); });

// A post to a host that drips, stalls, sends a gzip bomb or 300 MB ends
// within its time-out, off the main thread, with the reply read no further
// than its bound; the line stays stored for the next submit.
TEST_F(FeedBackControlTest, APostToAMisbehavingHostEndsWithinItsTimeOutAndKeepsTheLine) {
    HostileHost host;
    ::setenv("KEST_INFO_MobileSiteHost", host.baseUrl().c_str(), 1);
    FeedBackControl::setTimeoutInterval(0.5);
    // The post runs while the main loop turns: the probe must not change the status meanwhile.
    reportReachability(2);
    setOnline(true);
    for (Misbehaviour m : {Misbehaviour::Drip, Misbehaviour::Stall, Misbehaviour::GzipBomb, Misbehaviour::Huge}) {
        SCOPED_TRACE(nameOf(m));
        host.set(m);
        std::filesystem::remove(Paths::caches() / FeedBackControl::kDatabaseName);
        const int asked = host.requests();
        auto done = std::make_shared<std::atomic<bool>>(false);
        BackgroundWork::detach("feedback under test", [done] {
            FeedBackControl::postFeedBack(feedBack("车太挤", ""));
            *done = true;
        });
        bool served = false;
        MainQueue::async([&served] { served = true; });
        RunLoop::main().runPending();
        EXPECT_TRUE(served) << "the main thread waited for the post";
        ASSERT_TRUE(waitUntil([&] { return done->load(); })) << "the post did not end";
        // The client may give up before the host has read what it sent: the
        // host counts the request when it gets to it.
        ASSERT_TRUE(waitUntil([&] { return host.requests() >= asked + 1; })) << "the line was posted";
        EXPECT_EQ(host.requests(), asked + 1) << "once";
        if (m == Misbehaviour::Stall) host.releaseOne();
        ASSERT_TRUE(waitSettled());
        EXPECT_EQ(storedLines().size(), 1u) << "the line stays stored";
        if (m == Misbehaviour::GzipBomb || m == Misbehaviour::Huge) {
            const auto stream = host.stream();
            ASSERT_TRUE(stream->waitUntilEnded());
            EXPECT_FALSE(stream->complete());
            // How far a compressed body got says nothing of the client (kGzipBombBytes).
            if (m == Misbehaviour::Huge) {
                EXPECT_LT(stream->inflatedBytes(), 100ull << 20);
            }
        }
    }
    FeedBackControl::setTimeoutInterval(FeedBackControl::kPostTimeoutSeconds);
    ::setenv("KEST_INFO_MobileSiteHost", site.baseUrl().c_str(), 1);
    host.releaseAll();
}

}  // namespace feed_back_control_test
}  // namespace kest::testing
