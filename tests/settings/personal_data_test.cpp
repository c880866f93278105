// What a person types and what the account service answers about them stays
// in the secrets file: a whole session (login on the login screen, session
// check, profile, favourites, profile edit, feedback from the form, logout)
// with a distinct marker in every typed field and every reply field, then
// standard output, standard error and every file of the home are searched
// for the markers.

#include "tests/support/settings_fixture.h"
#include "tests/support/wait_until.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "online/account_secrets.h"
#include "account/login_view_controller.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/alert_view.h"
#include "settings/feed_back_view_controller.h"

namespace kest::testing {
namespace personal_data_test {

// Sends standard output and standard error (the file descriptors, so every
// writer is caught) to files until stopped; then the captured text.
class CapturedOutput {
public:
    explicit CapturedOutput(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        for (int i = 0; i < 2; ++i) {
            files_[i] = folder / (i == 0 ? "stdout.txt" : "stderr.txt");
            std::fflush(i == 0 ? stdout : stderr);
            saved_[i] = ::dup(i + 1);
            const int fd = ::open(files_[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(fd, i + 1);
            ::close(fd);
        }
    }
    ~CapturedOutput() { stop(); }

    std::string stop() {
        std::string text;
        for (int i = 0; i < 2; ++i) {
            if (saved_[i] >= 0) {
                std::fflush(i == 0 ? stdout : stderr);
                ::dup2(saved_[i], i + 1);
                ::close(saved_[i]);
                saved_[i] = -1;
            }
            text += Files::read(files_[i]).value_or("");
        }
        return text;
    }

private:
    std::filesystem::path files_[2];
    int saved_[2] = {-1, -1};
};

// Every typed and every answered value of the session, each one distinct.
struct Markers {
    std::string username = "MKusr4101", password = "MKpwd4202", userid = "MKuid4303";
    std::string province = "MKprv4404", city = "MKcty4505", score = "MKsco4606";
    std::string facePath = "face/MKfce4707.png", faceToken = "MKtok4808";
    std::string birthday = "MKbir4909", intro = "MKint5010", editedIntro = "MKedt5111";
    std::string favCity = "MKecy5212", favStation = "MKzid5313", favLine = "MKxid5414";
    std::string addedStation = "MKadd5515";
    std::string feedback = "MKfbk5616", contact = "MKcon5717";

    std::vector<std::string> all() const {
        return {username, password,    userid,  province,   city,    score,        facePath, faceToken, birthday,
                intro,    editedIntro, favCity, favStation, favLine, addedStation, feedback, contact};
    }
};

// The markers found in `text`.
std::vector<std::string> found(const std::string& text, const std::vector<std::string>& markers) {
    std::vector<std::string> hits;
    for (const std::string& marker : markers)
        if (contains(text, marker)) hits.push_back(marker);
    return hits;
}

class PersonalDataTest : public AccountSettingsTest {
protected:
    void SetUp() override {
        AccountSettingsTest::SetUp();
        Log::setSink({});
        Log::setStdoutSink({});
        FakeAccountService::User person;
        person.userid = markers.userid;
        person.username = markers.username;
        person.password = markers.password;
        person.email = "mk@example.com";
        person.province = markers.province;
        person.city = markers.city;
        person.score = markers.score;
        person.face = markers.facePath + "?access_token=" + markers.faceToken;
        person.birthday = markers.birthday;
        person.intro = markers.intro;
        account.addUser(person);
        account.addFavourite(markers.userid, 3, markers.favCity, markers.favStation);
        account.addFavourite(markers.userid, 1, markers.favCity, markers.favLine);
    }

    // The markers in any file of the home, its name or its bytes, but the
    // secrets file.
    std::vector<std::string> markersInHome() {
        std::string everything;
        const std::filesystem::path secrets = AccountSecrets::shared().file();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Paths::home())) {
            everything += entry.path().string() + "\n";
            if (!entry.is_regular_file() || std::filesystem::equivalent(entry.path(), secrets)) continue;
            everything += Files::read(entry.path()).value_or("") + "\n";
        }
        return found(everything, markers.all());
    }

    void tapField(const View& field) {
        tapView(&field);
        run("wait 0.1");
    }

    Markers markers;
};

TEST_F(PersonalDataTest, NoTypedOrAnsweredValueLeavesTheSecretsFile) {
    launchSettingsHome();
    const std::vector<std::string> all = markers.all();
    ASSERT_TRUE(markersInHome().empty());
    CapturedOutput output(shotsDirectory() / "personal_data");
    UserControl& user = UserControl::sharedInstance();

    // The login screen, typed as a person would.
    auto login = LoginViewController::present([] {}, [] {});
    run("wait 0.5");
    tapField(*login->userNameLoginField());
    run("type " + markers.username);
    tapField(*login->passwordLoginField());
    run("type " + markers.password);
    run("tap-text 登录");
    run("wait 1");
    ASSERT_TRUE(user.isLogin());
    EXPECT_EQ(user.userid(), markers.userid);
    // The avatar came through its address with the token.
    EXPECT_EQ(account.requestsTo("/" + markers.facePath + "-5050").size(), 1u);
    EXPECT_TRUE(Files::exists(UserControl::avatarFile()));

    // Session check, favourites, a new favourite, a profile edit.
    user.setSid("");
    bool checked = false;
    user.updateSidSuccess([&] { checked = true; }, [] {});
    EXPECT_TRUE(waitUntil([&] { return checked; })) << "renewed";
    Value stations, lines;
    user.getMyFav(3, [&](const Value& v) { stations = v; }, {});
    user.getMyFav(1, [&](const Value& v) { lines = v; }, {});
    EXPECT_EQ(stations.size(), 1u);
    EXPECT_EQ(lines.size(), 1u);
    bool added = false;
    user.addFavByStationName(markers.addedStation, markers.favCity, [&](const Value&) { added = true; }, {});
    EXPECT_TRUE(added);
    bool edited = false;
    user.updateUserInfo(Value{{"sid", user.sid()},
                              {"gender", "1"},
                              {"areaid", "101"},
                              {"birthday", markers.birthday},
                              {"intro", markers.editedIntro}},
                        {}, [&] { edited = true; }, {});
    ASSERT_TRUE(waitUntil([&] { return edited; }));
    EXPECT_EQ(user.userinfo()["intro"], markers.editedIntro);

    // Feedback from the form, with a contact; the server takes it.
    auto form = push(std::make_shared<FeedBackViewController>());
    tapField(*form->feedBackView());
    run("type " + markers.feedback);
    tapField(*form->contactView());
    run("type " + markers.contact);
    form->view()->endEditing(true);
    run("tap-text 提交");
    run("wait 0.5");
    ASSERT_EQ(site.feedbackLines().size(), 1u);
    EXPECT_TRUE(contains(site.feedbackLines()[0], markers.contact));
    EXPECT_TRUE(storedLines().empty()) << "accepted";
    for (const auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    run("wait 0.5");

    // Logged in: what is kept of the person is in the secrets file alone.
    EXPECT_EQ(markersInHome(), std::vector<std::string>{});
    EXPECT_FALSE(
        found(Files::read(AccountSecrets::shared().file()).value_or(""), {markers.province, markers.faceToken}).empty())
        << "the profile is kept in the secrets file";

    bool left = false;
    user.logout([&](const Value&) { left = true; }, [&](const std::string&) { left = true; });
    ASSERT_TRUE(waitUntil([&] { return left; }));
    run("wait 0.5");

    const std::string printed = output.stop();
    EXPECT_TRUE(contains(printed, "response string is")) << "the session was logged";
    EXPECT_EQ(found(printed, all), std::vector<std::string>{});
    // Logged out: nothing of the account is left, the secrets file included.
    EXPECT_EQ(markersInHome(), std::vector<std::string>{});
    EXPECT_EQ(found(Files::read(AccountSecrets::shared().file()).value_or(""), all), std::vector<std::string>{});
}

}  // namespace personal_data_test
}  // namespace kest::testing
