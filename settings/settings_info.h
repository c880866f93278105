#pragma once
// The Info settings of the settings screens: the maker's mobile web host and
// its pages, the question-and-answer host, the social and store ids, and the
// maker's notice and contacts shown on the about screen and the feedback
// form. Every value comes from the Info settings (overridable by the
// environment as KEST_INFO_<key>), with the defaults below when a key is
// missing or empty. Any thread.

#include <string>

namespace kest {

class SettingsInfo {
public:
    // Base URL of the maker's mobile web host (Info "MobileSiteHost"),
    // without a trailing "/". It serves "getPost.php" and "api/showApp/".
    static std::string mobileSiteHost();
    // The feedback endpoint: mobileSiteHost() + "/getPost.php".
    static std::string feedbackUrl();
    // The base of the recommended-apps list: mobileSiteHost() + "/api/showApp/".
    static std::string recommendBaseUrl();
    // Base URL of the question-and-answer pages (Info "SquareHost", https by
    // default), without a trailing "/". They carry the access token and the
    // sid, so they are only loaded over https or from 127.0.0.1.
    static std::string squareHost();

    // The store id of the application.
    static std::string appStoreId();
    // The store host of the review page (Info "AppStoreReviewHost").
    static std::string appStoreReviewHost();
    // The maker's WeChat account link (Info "WeChatAccountLink").
    static std::string weChatAccountLink();

    // The about screen: the maker's notice, its microblog account name and
    // page, business and jobs mailboxes and web site.
    static std::string aboutNotice();
    static std::string officialWeiboName();
    static std::string officialWeiboPage();
    static std::string businessMail();
    static std::string jobsMail();
    static std::string companySite();
    // The web site as the screens show it: without its scheme.
    static std::string companySiteShown();
    // The feedback form's footer: the contact mailbox, the customer-service
    // QQ number and the QQ group number (the web site is companySite()).
    static std::string feedbackMail();
    static std::string serviceQQ();
    static std::string qqGroup();
};

}  // namespace kest
