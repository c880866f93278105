#pragma once
// A loopback fake of the maker's account service ("gc/index.php?doapi=..."),
// its passport site and its avatar pictures, all on one 127.0.0.1 server, so
// a test points KEST_INFO_UpdateServiceHost, _PassportHost and _AvatarHost at
// baseUrl(). Usage:
//
//   FakeAccountService account;               // seeded users, areas, favourites
//   account.pointHostsHere();                 // the three Info settings
//   account.setMode("authorize/getsid", FakeAccountService::Mode::TokenRefused);
//   ... UserControl::sharedInstance().login(...) ...
//   account.actionRequests("authorize/getaccesstoken")  // what was sent
//
// Actions answered from the seeded state: authorize/getaccesstoken, user/reg,
// authorize/logout, authorize/checksid (0 for a sid this service issued, else
// 6), authorize/getsid (a new sid for a token it issued, else 4), user/myinfo,
// user/edit (multipart; the file parts are recorded), location/provicelist,
// location/citylist (province "99" has a "citylist" that is no array),
// fav/myfav, fav/add, fav/remove, ask/view/fulllist.
//
// Seeds: user "kestuser" / "secret123" (userid "1001", face "face/1001.jpg")
// with station favourites in "beijing" and "shanghai" and line favourites in
// "beijing"; provinces "1" 北京 (city "101" 北京), "2" 江苏 (cities "201" 南京,
// "202" 苏州) and "99" 演示省 (no city list).
//
// Avatar pictures: GET /face/1001.jpg, /face/1001.jpg-2020, -5050 give small
// distinct PNG bytes (avatarBytes()). A user's face may carry a query
// ("face/7.png?access_token=abc"): its pictures are the path's, given only to
// a request with that query's parameters (else 403).
//
// Passport site: /mobile/weibo.php, /mobile/qq.php, /mobile/renren.php redirect
// (302) to /mobile/ok.php?<passportQuery> or, after setPassportFails(true), to
// /mobile/failed.php. The query parts and their order are settable.
// /Kest/getpwd.php and /Kest/treaty.php are plain pages.
//
// Switches per action: HTTP 500, hang until released, garbage (not JSON), a
// given error code, token refused (getsid answers 4), session expired
// (checksid answers 6), a fixed reply, a reset (the connection breaks off
// halfway through the announced reply), or the action done as usual with a
// success answered by its code alone (a "user/reg" that made the account but
// names no "userid"), or done as usual with a success answered in another
// shape (without the name, a profile of nulls or of the name alone, a user id
// missing, null, a list or an object). A password login (by the user name
// or the mailbox) sets the cookie "PHPSESSID".
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "tests/support/hang_gate.h"
#include "tests/support/loopback_server.h"

namespace kest {

class FakeAccountService : public LoopbackServer {
public:
    enum class Mode {
        Normal,
        Fail,
        Hang,
        Garbage,
        ErrorCode,
        TokenRefused,
        SessionExpired,
        Fixed,
        Reset,
        CodeOnly,  // does what Normal does, but answers a success as {"error_code":0} alone
        // Each of these does what Normal does and answers a success in one shape:
        WithoutName,    // without "username" (a login)
        NullProfile,    // "userinfo" with each of its fields null ("user/myinfo")
        NameOnly,       // "userinfo" naming the person, each other field null
        WithoutUserid,  // without "userid" ("authorize/getsid", "user/reg")
        NullUserid,     // "userid": null
        UseridList,     // "userid": ["<id>"]
        UseridObject,   // "userid": {"id": "<id>"}
    };

    FakeAccountService();
    ~FakeAccountService() override;

    // Sets KEST_INFO_UpdateServiceHost, _PassportHost and _AvatarHost to baseUrl().
    void pointHostsHere() const;

    // The switch of one action ("user/reg"); `code` is the error code that
    // Mode::ErrorCode answers (as a number). The avatar pictures take
    // Mode::Hang under the name "face".
    void setMode(const std::string& action, Mode mode, int code = 0);
    // Answers the action with this JSON (Mode::Fixed).
    void setReply(const std::string& action, Value reply);
    // Every action back to Mode::Normal.
    void resetModes();
    // Answers "fav/myfav" with a "favlist" that is no array.
    void setFavlistNotArray(bool value);

    // Holds each request of the action until released, then answers it as
    // its mode says (so a held "authorize/getsid" can still refuse the token),
    // until resetModes().
    void hold(const std::string& action);
    // Mode::Hang and hold(): each request waits until released (or the service stops).
    void release(int count = 1) { gate_.release(count); }
    void releaseAll() { gate_.releaseAll(); }
    bool waitForHeld(std::size_t count, double maxSeconds = kHangGuardSeconds) const {
        return gate_.waitForHeld(count, maxSeconds);
    }

    // Requests of one action (path "/gc/index.php", query doapi=<action>).
    std::vector<RecordedRequest> actionRequests(const std::string& action) const;
    // The actions requested so far, in order.
    std::vector<std::string> actions() const;

    // Seeds (before or during a test).
    struct User {
        std::string userid, username, password, email;
        std::string gender = "1", birthday = "1985-03-07", intro = "你好", areaid = "101";
        std::string province = "北京", city = "北京", score = "12", face;
    };
    static User person(std::string userid, std::string username, std::string password, std::string email,
                       std::string face);
    void addUser(const User& user);
    std::optional<User> user(const std::string& username) const;
    // A favourite: type 3 with "zid" (station) or 1 with "xid" (line).
    long long addFavourite(const std::string& userid, int favtype, const std::string& city, const std::string& name);
    // Favourites of a user as "fav/myfav" lists them.
    Value favourites(const std::string& userid, int favtype) const;
    // The sid and access token last issued to a user.
    std::string issuedSid(const std::string& userid) const;
    std::string issuedToken(const std::string& userid) const;
    // Forgets every issued sid (as after a server restart).
    void expireSessions();

    // The avatar picture served for a path ("face/1001.jpg-5050").
    std::string avatarBytes(const std::string& path) const;

    // The success page's query: the parts in this order, each "key=value"
    // (a part without "=" is sent as given).
    void setPassportQuery(std::vector<std::string> parts);
    void setPassportFails(bool fails);
    // A consistent success query for a user: sid, accesstoken, from, userid.
    std::vector<std::string> passportLoginFor(const std::string& username, const std::string& from);

private:
    Value answer(const std::string& action, const httplib::Request& request);
    std::string field(const httplib::Request& request, const std::string& name) const;
    Value profile(const User& user) const;
    const User* userBySid(const std::string& sid) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::pair<Mode, int>> modes_;
    std::map<std::string, Value> fixed_;
    std::set<std::string> held_;
    HangGate gate_;
    bool favlistNotArray_ = false;

    std::vector<User> users_;
    std::map<std::string, std::string> sids_;    // sid -> userid
    std::map<std::string, std::string> tokens_;  // token -> userid
    int issued_ = 0;
    struct Favourite {
        long long id;
        std::string userid;
        int favtype;
        std::string city, name;
    };
    std::vector<Favourite> favourites_;
    long long nextFavId_ = 500;
    int nextUserId_ = 2001;
    std::vector<std::string> passportQuery_;
    bool passportFails_ = false;
};

}  // namespace kest
