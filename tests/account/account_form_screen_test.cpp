// The registration form checks and the reading of the passport's success page.

#include <gtest/gtest.h>

#include <utility>
#include <optional>
#include <string>

#include "account/registrate_view_controller.h"
#include "account/thirt_part_login_view_controller.h"

namespace kest::testing {
namespace {

// One row of the registration table: the five form inputs given to firstFailedCheck and the
// message it must return, nullopt when every check passes; name becomes the instance's test name.
struct FormCase {
    const char* name;
    std::string mailbox, password1, password2, nickName;
    bool agree;
    std::optional<std::string> message;
};

// Six characters with a space inside; the Good and Mismatch rows expect the password check to let
// it pass.
const std::string kPw6 = "abc 12";
// Exactly twenty characters, the upper bound; the Password21 row appends one to go past it.
const std::string kPw20 = "abcdefghij0123456789";

// AllWrong fails the mailbox, password, match, nickname and agreement checks at once yet expects
// only the mailbox message, and PasswordAndNickWrong expects the password message before the
// nickname one, so the rows pin the order of the checks.
const FormCase kFormCases[] = {
    {"Good", "li@kest.cn", kPw6, kPw6, "小李", true, std::nullopt},
    {"TwoLetterEnding", "li@mail.kest.cn", kPw20, kPw20, "li_2", true, std::nullopt},
    {"FourLetterEnding", "li@kest.info", kPw6, kPw6, "小李", true, std::nullopt},
    {"FiveLetterEnding", "li@kest.abcde", kPw6, kPw6, "小李", true, "请输入正确的邮箱"},
    {"NoDotAfterAt", "li@kestcn", kPw6, kPw6, "小李", true, "请输入正确的邮箱"},
    {"SpaceInMailbox", "l i@kest.cn", kPw6, kPw6, "小李", true, "请输入正确的邮箱"},
    {"EmptyMailbox", "", kPw6, kPw6, "小李", true, "请输入正确的邮箱"},
    {"Password5", "li@kest.cn", "abc12", "abc12", "小李", true, "密码请输入6-20个数字或字母"},
    {"Password21", "li@kest.cn", kPw20 + "x", kPw20 + "x", "小李", true, "密码请输入6-20个数字或字母"},
    {"ChinesePassword6", "li@kest.cn", "密码密码密码", "密码密码密码", "小李", true, std::nullopt},
    {"Mismatch", "li@kest.cn", kPw6, "abc 13", "小李", true, "前后输入密码不一致，请重新输入"},
    {"NickOneChar", "li@kest.cn", kPw6, kPw6, "李", true, "昵称请输入2-20个字符"},
    {"Nick21", "li@kest.cn", kPw6, kPw6, "abcdefghij0123456789k", true, "昵称请输入2-20个字符"},
    {"Nick20Chinese", "li@kest.cn", kPw6, kPw6, "一二三四五六七八九十一二三四五六七八九十", true, std::nullopt},
    {"NickSpace", "li@kest.cn", kPw6, kPw6, "xiao li", true, "昵称请输入2-20个字符"},
    {"NickHyphen", "li@kest.cn", kPw6, kPw6, "xiao-li", true, "昵称请输入2-20个字符"},
    {"AgreementOff", "li@kest.cn", kPw6, kPw6, "小李", false, "请先阅读并同意《Kest用户使用协议》"},
    // Several failing: the first one only.
    {"AllWrong", "li", "abc", "x", "-", false, "请输入正确的邮箱"},
    {"PasswordAndNickWrong", "li@kest.cn", "abc", "abc", "-", false, "密码请输入6-20个数字或字母"},
};

class RegistrationFormTest : public ::testing::TestWithParam<FormCase> {};

// The whole optional is compared, so a form that passes must give nullopt rather than an empty
// message.
TEST_P(RegistrationFormTest, ShowsTheFirstFailingCheckOnly) {
    const FormCase& c = GetParam();
    EXPECT_EQ(RegistrateViewController::firstFailedCheck(c.mailbox, c.password1, c.password2, c.nickName, c.agree),
              c.message);
}

// Each instance is named after its row, so row names must stay unique and usable as test names.
INSTANTIATE_TEST_SUITE_P(Cases, RegistrationFormTest, ::testing::ValuesIn(kFormCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WebLoginAddressTest, QueryIsTheTextBetweenTheFirstAndASecondQuestionMark) {
    using T = ThirtPartLoginViewController;
    EXPECT_EQ(T::splitAddress("https://p.example/mobile/ok.php?sid=1&b=2"),
              std::make_pair(std::string("https://p.example/mobile/ok.php"), std::optional<std::string>("sid=1&b=2")));
    // A second question mark ends the query: "a=1?b=2" yields only "a=1".
    EXPECT_EQ(T::splitAddress("https://p.example/mobile/ok.php?a=1?b=2").second, std::optional<std::string>("a=1"));
    // No question mark gives nullopt, while a trailing one gives the empty text, so absent and
    // empty queries stay distinct.
    EXPECT_EQ(T::splitAddress("https://p.example/mobile/ok.php").second, std::nullopt);
    EXPECT_EQ(T::splitAddress("https://p.example/mobile/ok.php?").second, std::optional<std::string>(""));
}

TEST(WebLoginAddressTest, SecretsTravelOnlyOverHttpsOrToTheLoopback) {
    // An address without a query may use plain http, one carrying sid or accesstoken needs https,
    // and the loopback is accepted over http even with sid.
    const std::pair<const char*, bool> cases[] = {
        {"http://news.example/page.html", true},
        {"http://news.example/page.html?sid=1", false},
        {"http://news.example/a?accesstoken=x", false},
        {"https://news.example/a?accesstoken=x", true},
        {"http://127.0.0.1:8080/mobile/ok.php?sid=1", true},
    };
    // Streaming the address names the failing row in the report.
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(ThirtPartLoginViewController::allowsAddress(url), allowed) << url;
}

}  // namespace
}  // namespace kest::testing
