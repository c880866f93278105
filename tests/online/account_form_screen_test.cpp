// The registration form checks and the reading of the passport's success page.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "online/registrate_view_controller.h"
#include "online/thirt_part_login_view_controller.h"

namespace kest::testing {
namespace {

struct FormCase {
    const char* name;
    std::string mailbox, password1, password2, nickName;
    bool agree;
    // Nullopt when every check passes; otherwise the one message shown.
    std::optional<std::string> message;
};

// Six characters, one of them a space: the shortest accepted length.
const std::string kPw6 = "abc 12";
// Twenty characters: the longest accepted length.
const std::string kPw20 = "abcdefghij0123456789";

// Mailbox endings of two to four letters pass and five fail; lengths count characters, not bytes,
// so six Chinese characters (18 UTF-8 bytes) make a valid password and twenty make a valid
// nickname; the mailbox is checked first, and the password length before the nickname and the
// agreement.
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

TEST_P(RegistrationFormTest, ShowsTheFirstFailingCheckOnly) {
    const FormCase& c = GetParam();
    // A static check, so the form is tested without building its screen.
    EXPECT_EQ(RegistrateViewController::firstFailedCheck(c.mailbox, c.password1, c.password2, c.nickName, c.agree),
              c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistrationFormTest, ::testing::ValuesIn(kFormCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PageCase {
    const char* name;
    std::string query;  // after the success page's address; nullopt: no "?"
    // When false, the URL is the page address alone.
    bool hasQuestionMark;
    // Nullopt when the page is not read as a success; otherwise the first four values in query
    // order.
    std::optional<std::array<std::string, 4>> values;
};

// Values are taken by position and keys are ignored; a value ends at a second '=', so "a=b" gives
// "a"; percent escapes are kept; a fifth part is ignored; a second '?' ends the query; fewer than
// four parts, or a part without '=', fails.
const PageCase kPageCases[] = {
    {"FourParts", "sid=S1&accesstoken=T1&from=weibo&userid=42", true, std::array<std::string, 4>{"S1", "T1", "weibo", "42"}},
    {"ByPositionNotKey", "userid=42&sid=S1&from=qq&accesstoken=T1", true,
     std::array<std::string, 4>{"42", "S1", "qq", "T1"}},
    {"ValueCutAtSecondEquals", "sid=a=b&accesstoken=T%2B1&from=x&userid=7&more=1", true,
     std::array<std::string, 4>{"a", "T%2B1", "x", "7"}},
    {"SecondQuestionMarkEndsQuery", "sid=S&accesstoken=T&from=f&userid=9?x=1", true,
     std::array<std::string, 4>{"S", "T", "f", "9"}},
    {"ThreeParts", "sid=S&accesstoken=T&from=f", true, std::nullopt},
    {"PartWithoutEquals", "sid=S&accesstoken&from=f&userid=9", true, std::nullopt},
    {"NoQuery", "", false, std::nullopt},
};

class SuccessPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(SuccessPageTest, IsReadByPosition) {
    const PageCase& c = GetParam();
    const std::string page = LoginViewController::passportPage(ThirtPartLoginViewController::kSuccessPage);
    const std::string url = c.hasQuestionMark ? page + "?" + c.query : page;
    EXPECT_EQ(ThirtPartLoginViewController::successValues(url), c.values);
}

INSTANTIATE_TEST_SUITE_P(Cases, SuccessPageTest, ::testing::ValuesIn(kPageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SuccessPageTest, OnlyTheExactSuccessAddressCounts) {
    const std::string query = "?sid=S&accesstoken=T&from=f&userid=9";
    const std::string page = LoginViewController::passportPage(ThirtPartLoginViewController::kSuccessPage);
    EXPECT_TRUE(ThirtPartLoginViewController::successValues(page + query));
    // Even a full query fails after any other address, here the success page with one extra
    // character.
    EXPECT_FALSE(ThirtPartLoginViewController::successValues(page + "x" + query));
    EXPECT_FALSE(ThirtPartLoginViewController::successValues(
        LoginViewController::passportPage(ThirtPartLoginViewController::kFailurePage) + query));
}

}  // namespace
}  // namespace kest::testing
