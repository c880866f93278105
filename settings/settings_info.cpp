/*
 * Reads each value from Registry::info under its own key, giving the fallback shown beside it. The
 * two web bases pass through withoutTrailingSlash so that the paths appended to them start with
 * exactly one slash. feedbackUrl and recommendBaseUrl build on mobileSiteHost, and
 * companySiteShown on companySite, so changing one host key moves every address built on it.
 */
#include "settings/settings_info.h"

#include "shell/registry.h"

namespace kest {

namespace {

std::string withoutTrailingSlash(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

std::string SettingsInfo::mobileSiteHost() {
    return withoutTrailingSlash(Registry::info("MobileSiteHost", "https://m.kest.example.invalid"));
}

std::string SettingsInfo::feedbackUrl() { return mobileSiteHost() + "/getPost.php"; }

std::string SettingsInfo::recommendBaseUrl() { return mobileSiteHost() + "/api/showApp/"; }

std::string SettingsInfo::squareHost() {
    return withoutTrailingSlash(Registry::info("SquareHost", "https://m.kest.example.invalid"));
}

std::string SettingsInfo::appStoreId() { return Registry::info(InfoKey::kAppStoreId, "739206158"); }

std::string SettingsInfo::appStoreReviewHost() { return Registry::info("AppStoreReviewHost", "apps.example.invalid"); }

std::string SettingsInfo::weChatAccountLink() { return Registry::info("WeChatAccountLink"); }

std::string SettingsInfo::aboutNotice() { return Registry::info("AboutNotice", "公交数据仅供参考，请以实际运营为准"); }

std::string SettingsInfo::officialWeiboName() { return Registry::info("OfficialWeiboName", "@Kest公交"); }

std::string SettingsInfo::officialWeiboPage() {
    return Registry::info("OfficialWeiboPage", "https://weibo.example.invalid/kestbus");
}

std::string SettingsInfo::businessMail() { return Registry::info("BusinessMail", "bd@kest.invalid"); }

std::string SettingsInfo::jobsMail() { return Registry::info("JobsMail", "jobs@kest.invalid"); }

std::string SettingsInfo::companySite() { return Registry::info("CompanySite", "https://www.kest.invalid"); }

std::string SettingsInfo::companySiteShown() {
    std::string site = companySite();
    if (const auto scheme = site.find("://"); scheme != std::string::npos) site.erase(0, scheme + 3);
    return site;
}

std::string SettingsInfo::feedbackMail() { return Registry::info("FeedbackMail", "service@kest.invalid"); }

std::string SettingsInfo::serviceQQ() { return Registry::info("ServiceQQ", "800012345"); }

std::string SettingsInfo::qqGroup() { return Registry::info("QQGroup", "213456789"); }

}  // namespace kest
