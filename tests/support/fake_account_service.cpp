/*
 * Runs a loopback HTTP account server for tests. One POST route dispatches on the doapi parameter
 * to sign-in, registration, sessions, profile and favourites. GET routes serve avatar images,
 * social-login redirects and fixed pages. All account state (users, sids, tokens, favourites,
 * counters) and the per-action modes sit behind mutex_, shared by the handlers and the test's
 * setters. Before a call, a test chooses how an action misbehaves with setMode, setReply or hold.
 * The handler reads that choice first, then either answers a failure directly or computes the
 * normal answer and reshapes it.
 */
#include "tests/support/fake_account_service.h"

#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

#include "platform/foundation/text_util.h"
#include "platform/ui/raster_image.h"

namespace kest {

namespace {

// Every reply carries error_code; a bare one stands for a plain success (0) or a failure code.
Value code(int value) { return Value{{"error_code", value}}; }

// Answers a success in the shape of `mode`.
void reshape(FakeAccountService::Mode mode, Value& reply) {
    using Mode = FakeAccountService::Mode;
    // CodeOnly drops every other field. NullProfile nulls each userinfo field, while NameOnly
    // keeps username. The Userid modes remove, null or wrap userid, so a client meets each odd
    // shape. A reply without userinfo is left alone by the two profile modes, and any other mode
    // changes nothing.
    switch (mode) {
        case Mode::CodeOnly: reply = code(0); break;
        case Mode::WithoutName: reply.erase("username"); break;
        case Mode::NullProfile:
        case Mode::NameOnly:
            if (!reply.contains("userinfo")) break;
            for (auto& [key, value] : reply["userinfo"].items())
                if (mode == Mode::NullProfile || key != "username") value = nullptr;
            break;
        case Mode::WithoutUserid: reply.erase("userid"); break;
        case Mode::NullUserid: reply["userid"] = nullptr; break;
        case Mode::UseridList: reply["userid"] = Value::array({reply["userid"]}); break;
        case Mode::UseridObject: reply["userid"] = Value{{"id", reply["userid"]}}; break;
        default: break;
    }
}

// A 20 x 20 PNG in a colour derived from the path, so each size differs.
std::string pngFor(const std::string& path) {
    // The low three bytes of the hash give red, green and blue, so different paths such as
    // face/1001.jpg and face/1001.jpg-2020 normally differ in colour, while one path gives the
    // same image each time within the process.
    std::size_t hash = std::hash<std::string>{}(path);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, (hash & 0xff) / 255.0, ((hash >> 8) & 0xff) / 255.0, ((hash >> 16) & 0xff) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return RasterImage(surface).pngData();  // takes the surface over
}

// Title and body go into the page unescaped; every caller here passes fixed text.
void page(httplib::Response& response, const std::string& title, const std::string& body) {
    response.set_content("<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body><h1>" + title +
                             "</h1><p>" + body + "</p></body></html>",
                         "text/html; charset=utf-8");
}

}  // namespace

// One account, 1001, and its three favourites are seeded before any route exists, and start()
// comes last, so no request sees a half-built service.
FakeAccountService::FakeAccountService() : LoopbackServer(false) {
    users_.push_back(person("1001", "kestuser", "secret123", "kest@example.com", "face/1001.jpg"));
    addFavourite("1001", 3, "beijing", "西单");
    addFavourite("1001", 3, "shanghai", "人民广场");
    addFavourite("1001", 1, "beijing", "1路");

    server().Post("/gc/index.php", [this](const httplib::Request& request, httplib::Response& response) {
        std::string action = request.get_param_value("doapi");
        // Mode and hold are read under the lock, and the lock is released before gate_, so a held
        // request does not block other requests or the test's setters.
        std::pair<Mode, int> mode{Mode::Normal, 0};
        bool held = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (auto it = modes_.find(action); it != modes_.end()) mode = it->second;
            held = held_.count(action) > 0;
        }
        // Hang behaves as a hold on every call of the action, answered normally once it gets
        // through gate_.
        if (mode.first == Mode::Hang) {
            held = true;
            mode.first = Mode::Normal;
        }
        if (held) gate_.pass();
        switch (mode.first) {
            case Mode::Fail:
                response.status = 500;
                response.set_content("<html><body>Internal Server Error</body></html>", "text/html");
                return;
            case Mode::Garbage: response.set_content("<html>not json {", "text/html"); return;
            case Mode::Reset: {
                // Announces a whole reply, sends half of it and closes the connection.
                auto body = std::make_shared<std::string>(code(0).dump());
                response.set_content_provider(body->size(), "application/json",
                                              [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                                  // The provider writes half the body on its first
                                                  // call and returns false for any later offset, so
                                                  // the response ends short of its announced length.
                                                  if (offset > 0) return false;
                                                  return sink.write(body->data(), body->size() / 2);
                                              });
                return;
            }
            // ErrorCode answers with the number given to setMode: setMode("user/reg",
            // Mode::ErrorCode, 11) gives {"error_code":11}.
            case Mode::ErrorCode: response.set_content(code(mode.second).dump(), "application/json"); return;
            case Mode::Fixed: {
                std::lock_guard<std::mutex> lock(mutex_);
                // setReply stores the reply together with this mode, so fixed_ normally holds an
                // entry for the action.
                response.set_content(fixed_[action].dump(), "application/json");
                return;
            }
            // SessionExpired and TokenRefused change only the one action they concern. Any other
            // action under these modes falls through to the normal answer, which reshape leaves
            // unchanged.
            case Mode::SessionExpired:
                if (action == "authorize/checksid") {
                    response.set_content(code(6).dump(), "application/json");
                    return;
                }
                break;
            case Mode::TokenRefused:
                if (action == "authorize/getsid") {
                    response.set_content(code(4).dump(), "application/json");
                    return;
                }
                break;
            default: break;
        }
        // The normal path holds the lock for the whole answer, because answer changes users,
        // sessions and counters.
        std::lock_guard<std::mutex> lock(mutex_);
        Value reply = answer(action, request);
        // Only successes are reshaped, so a failure such as a wrong password (code 3) reaches the
        // client as it is.
        if (member(reply, "error_code") == 0) reshape(mode.first, reply);
        // A successful sign-in also sets a PHPSESSID cookie numbered by the issue counter, for
        // example PHPSESSID=fake4 after the fourth issue.
        if (action == "authorize/getaccesstoken" && member(reply, "error_code") == 0)
            response.set_header("Set-Cookie", "PHPSESSID=fake" + std::to_string(issued_) + "; Path=/");
        response.set_content(reply.dump(), "application/json; charset=utf-8");
    });
    server().Get(R"(/face/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
        // Dropping the leading slash matches the stored face paths: "/face/1001.jpg" becomes
        // "face/1001.jpg".
        std::string path = request.path.substr(1);
        bool hang = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Only Hang is honoured under the "face" key; any other mode set for it has no effect
            // on this route.
            auto it = modes_.find("face");
            hang = it != modes_.end() && it->second.first == Mode::Hang;
        }
        if (hang) gate_.pass();
        std::lock_guard<std::mutex> lock(mutex_);
        for (const User& u : users_) {
            // A face with a query ("face/1.png?access_token=...") is served
            // only when the request carries that query's parameters.
            const std::string facePath = u.face.substr(0, u.face.find('?'));
            // A user matches on the face path itself or on it with a -2020 or -5050 suffix. Users
            // without a face are skipped, and a path that matches nobody ends in 404.
            if (facePath.empty() || (path != facePath && path != facePath + "-2020" && path != facePath + "-5050"))
                continue;
            bool authorised = true;
            // Every name=value of the stored face's query must appear in the request with the same
            // value, or the answer is 403; a part without "=" demands the parameter with an empty
            // value. Face "face/1.png?access_token=abc" needs access_token=abc.
            if (u.face.find('?') != std::string::npos) {
                for (const std::string& part : split(u.face.substr(u.face.find('?') + 1), "&")) {
                    const std::size_t equals = part.find('=');
                    const std::string name = part.substr(0, equals);
                    const std::string value = equals == std::string::npos ? "" : part.substr(equals + 1);
                    authorised =
                        authorised && request.has_param(name.c_str()) && request.get_param_value(name.c_str()) == value;
                }
            }
            if (!authorised) {
                response.status = 403;
                return;
            }
            // The image is drawn from the requested path, so each size suffix gets its own colour.
            response.set_content(pngFor(path), "image/png");
            return;
        }
        response.status = 404;
    });
    // All three social routes redirect alike: to the failure page when passportFails_ is set,
    // otherwise to the success page carrying setPassportQuery's parts joined with "&".
    for (const char* social : {"/mobile/weibo.php", "/mobile/qq.php", "/mobile/renren.php"}) {
        server().Get(social, [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (passportFails_)
                response.set_redirect(url("/mobile/failed.php"));
            else
                response.set_redirect(url("/mobile/ok.php?" + join(passportQuery_, "&")));
        });
    }
    server().Get("/mobile/ok.php", [](const httplib::Request&, httplib::Response& response) {
        page(response, "登录成功", "账号已登录");
    });
    server().Get("/mobile/failed.php",
                 [](const httplib::Request&, httplib::Response& response) { page(response, "登录失败", "请重试"); });
    server().Get("/Kest/getpwd.php", [](const httplib::Request&, httplib::Response& response) {
        page(response, "找回密码", "请输入注册邮箱");
    });
    server().Get("/Kest/treaty.php", [](const httplib::Request&, httplib::Response& response) {
        page(response, "Kest用户使用协议", "使用本服务即表示同意本协议。");
    });
    start();
}

FakeAccountService::~FakeAccountService() {
    // Held requests are released before the server stops, so that no handler is still waiting at
    // the gate during shutdown.
    gate_.releaseAll();
    stop();
}

// Sets all three host variables to this server's base URL, overwriting any values already there.
void FakeAccountService::pointHostsHere() const {
    for (const char* key : {"KEST_INFO_UpdateServiceHost", "KEST_INFO_PassportHost", "KEST_INFO_AvatarHost"})
        ::setenv(key, baseUrl().c_str(), 1);
}

// URL or form parameters are checked first, then multipart file fields; a field that is absent
// reads as the empty string.
std::string FakeAccountService::field(const httplib::Request& request, const std::string& name) const {
    if (request.has_param(name.c_str())) return request.get_param_value(name.c_str());
    if (request.has_file(name.c_str())) return request.get_file_value(name.c_str()).content;
    return "";
}

const FakeAccountService::User* FakeAccountService::userBySid(const std::string& sid) const {
    // An empty or unknown sid gives nullptr; otherwise the sid's userid is looked up again among
    // users_.
    auto it = sids_.find(sid);
    if (sid.empty() || it == sids_.end()) return nullptr;
    for (const User& u : users_)
        if (u.userid == it->second) return &u;
    return nullptr;
}

Value FakeAccountService::profile(const User& u) const {
    return Value{{"userid", u.userid}, {"username", u.username}, {"province", u.province},
                 {"city", u.city},     {"score", u.score},       {"face", u.face},
                 {"gender", u.gender}, {"birthday", u.birthday}, {"intro", u.intro}};
}

Value FakeAccountService::answer(const std::string& action, const httplib::Request& request) {
    // Each issue bumps issued_, so every sid and token differs: the first sign-in of 1001 after
    // two earlier issues gives sid "S1001x3q7Lm" and token "T1001k3Zr9Pw".
    auto issue = [this](const std::string& userid, bool withToken) {
        ++issued_;
        std::string sid = "S" + userid + "x" + std::to_string(issued_) + "q7Lm";
        sids_[sid] = userid;
        Value reply{{"error_code", 0}, {"sid", sid}, {"userid", userid}};
        if (withToken) {
            std::string token = "T" + userid + "k" + std::to_string(issued_) + "Zr9Pw";
            tokens_[token] = userid;
            reply["accesstoken"] = token;
        }
        return reply;
    };
    if (action == "authorize/getaccesstoken") {
        // The name may be the username or a non-empty email. The first user that matches decides:
        // a wrong password gives code 3, and no match at all gives code 2.
        for (const User& u : users_) {
            const std::string name = field(request, "username");
            if (u.username != name && (u.email.empty() || u.email != name)) continue;
            if (u.password != field(request, "password")) return code(3);
            Value reply = issue(u.userid, true);
            reply["username"] = u.username;
            return reply;
        }
        return code(2);
    }
    if (action == "user/reg") {
        User u;
        u.email = field(request, "email");
        u.username = field(request, "username");
        u.password = field(request, "password");
        u.gender = field(request, "gender");
        u.areaid = field(request, "areaid");
        u.province = u.city = u.birthday = u.intro = u.face = "";
        u.score = "0";
        // Existing users are checked in order, and the first one met decides: code 12 for a taken
        // email, 11 for a taken name. The new user gets the next number from nextUserId_.
        for (const User& other : users_) {
            if (other.email == u.email) return code(12);
            if (other.username == u.username) return code(11);
        }
        u.userid = std::to_string(nextUserId_++);
        users_.push_back(u);
        return Value{{"error_code", 0}, {"userid", u.userid}};
    }
    // Code 0 for a live sid and 6 otherwise, an empty sid included.
    if (action == "authorize/checksid") return code(userBySid(field(request, "sid")) ? 0 : 6);
    if (action == "authorize/getsid") {
        // A known access token yields a new sid without a new token; an unknown token gives code
        // 4.
        auto it = tokens_.find(field(request, "accesstoken"));
        return it == tokens_.end() ? code(4) : issue(it->second, false);
    }
    // Fixed lists: province 99 answers with citylist as an empty string rather than an array, and
    // any unknown province gives code 19.
    if (action == "location/provicelist") {
        return Value{
            {"error_code", 0},
            {"provincelist", Value::array({Value{{"id", "1"}, {"name", "北京"}}, Value{{"id", "2"}, {"name", "江苏"}},
                                           Value{{"id", "99"}, {"name", "演示省"}}})}};
    }
    if (action == "location/citylist") {
        std::string province = field(request, "provinceid");
        if (province == "1")
            return Value{{"error_code", 0}, {"citylist", Value::array({Value{{"id", "101"}, {"name", "北京"}}})}};
        if (province == "2")
            return Value{{"error_code", 0},
                         {"citylist", Value::array({Value{{"id", "201"}, {"name", "南京"}},
                                                    Value{{"id", "202"}, {"name", "苏州"}}})}};
        if (province == "99") return Value{{"error_code", 0}, {"citylist", ""}};
        return code(19);
    }
    // Needs no session, only a userid, and echoes one fixed question for it; an empty userid gives
    // code 27.
    if (action == "ask/view/fulllist") {
        std::string userid = field(request, "userid");
        if (userid.empty()) return code(27);
        return Value{{"error_code", 0},
                     {"list", Value::array({Value{{"id", 1}, {"title", "怎么换乘地铁？"}, {"userid", userid}}})}};
    }
    // The rest needs a session.
    const User* u = userBySid(field(request, "sid"));
    // Every action below, unknown ones included, gives code 6 without a live sid.
    if (!u) return code(6);
    std::string userid = u->userid;
    if (action == "authorize/logout") {
        // Signing out removes only this sid; the user's tokens and other sids stay valid.
        sids_.erase(field(request, "sid"));
        return Value{{"error_code", 0}, {"userid", userid}};
    }
    if (action == "user/myinfo") return Value{{"error_code", 0}, {"userinfo", profile(*u)}};
    if (action == "user/edit") {
        for (User& edited : users_) {
            if (edited.userid != userid) continue;
            // Gender, birthday and intro are overwritten with whatever was sent, empty included,
            // but areaid changes only when one is sent.
            edited.gender = field(request, "gender");
            edited.birthday = field(request, "birthday");
            edited.intro = field(request, "intro");
            if (!field(request, "areaid").empty()) edited.areaid = field(request, "areaid");
        }
        return code(0);
    }
    if (action == "fav/myfav") {
        // favlistNotArray_ turns favlist into a string. Otherwise the user's favourites of the
        // requested type are listed, with the name under zid for type 3 and under xid for other
        // types.
        if (favlistNotArray_) return Value{{"error_code", 0}, {"favlist", "none"}};
        Value list = Value::array();
        int favtype = intValue(field(request, "favtype"));
        for (const Favourite& f : favourites_) {
            if (f.userid != userid || f.favtype != favtype) continue;
            Value data{{"ecity", f.city}};
            data[favtype == 3 ? "zid" : "xid"] = f.name;
            list.push_back(Value{{"id", f.id}, {"favdata", data}});
        }
        return Value{{"error_code", 0}, {"favlist", list}};
    }
    if (action == "fav/add") {
        int favtype = intValue(field(request, "favtype"));
        // The name is read from zid for type 3 and from xid otherwise, mirroring fav/myfav, and
        // the favourite gets the next id.
        std::string name = field(request, favtype == 3 ? "zid" : "xid");
        Favourite f{nextFavId_++, userid, favtype, field(request, "ecity"), name};
        favourites_.push_back(f);
        return Value{{"error_code", 0}, {"id", f.id}};
    }
    if (action == "fav/remove") {
        long long id = longLongValue(field(request, "id"));
        // Only a favourite owned by the signed-in user is removed; an unknown id, or one that
        // belongs to someone else, gives code 10.
        for (auto it = favourites_.begin(); it != favourites_.end(); ++it) {
            if (it->id == id && it->userid == userid) {
                favourites_.erase(it);
                return code(0);
            }
        }
        return code(10);
    }
    // Any other action with a live session gives code -1.
    return code(-1);
}

void FakeAccountService::setMode(const std::string& action, Mode mode, int errorCode) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces the action's previous mode; errorCode is used only by Mode::ErrorCode.
    modes_[action] = {mode, errorCode};
}

void FakeAccountService::resetModes() {
    // Clears modes and holds but leaves the fixed_ replies in place.
    std::lock_guard<std::mutex> lock(mutex_);
    modes_.clear();
    held_.clear();
}

// From now on every call of the action passes through gate_ before it is answered, until
// resetModes.
void FakeAccountService::hold(const std::string& action) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.insert(action);
}

void FakeAccountService::setReply(const std::string& action, Value reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    modes_[action] = {Mode::Fixed, 0};
    fixed_[action] = std::move(reply);
}

void FakeAccountService::setFavlistNotArray(bool value) {
    std::lock_guard<std::mutex> lock(mutex_);
    favlistNotArray_ = value;
}

std::vector<RecordedRequest> FakeAccountService::actionRequests(const std::string& action) const {
    std::vector<RecordedRequest> found;
    // Keeps the recorded POSTs to /gc/index.php whose doapi equals the action, in recorded order.
    for (const RecordedRequest& r : requestsTo("/gc/index.php"))
        if (r.param("doapi") == action) found.push_back(r);
    return found;
}

std::vector<std::string> FakeAccountService::actions() const {
    std::vector<std::string> found;
    // A POST without doapi is listed as the empty string, so there is one entry per POST.
    for (const RecordedRequest& r : requestsTo("/gc/index.php")) found.push_back(r.param("doapi").value_or(""));
    return found;
}

FakeAccountService::User FakeAccountService::person(std::string userid, std::string username, std::string password,
                                                    std::string email, std::string face) {
    // Only the sign-in fields are filled in; the other fields keep User's default values.
    User u;
    u.userid = std::move(userid);
    u.username = std::move(username);
    u.password = std::move(password);
    u.email = std::move(email);
    u.face = std::move(face);
    return u;
}

// Added as given, with no check for a taken name or id.
void FakeAccountService::addUser(const User& u) {
    std::lock_guard<std::mutex> lock(mutex_);
    users_.push_back(u);
}

// Returns a copy, which stays usable after the lock is released.
std::optional<FakeAccountService::User> FakeAccountService::user(const std::string& username) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const User& u : users_)
        if (u.username == username) return u;
    return std::nullopt;
}

long long FakeAccountService::addFavourite(const std::string& userid, int favtype, const std::string& city,
                                           const std::string& name) {
    // The id is taken and bumped under the same lock that fav/add runs under, so the two never
    // hand out the same id.
    std::lock_guard<std::mutex> lock(mutex_);
    favourites_.push_back(Favourite{nextFavId_, userid, favtype, city, name});
    return nextFavId_++;
}

// A flat view for the test, with the name under its own key rather than the favdata shape of
// fav/myfav.
Value FakeAccountService::favourites(const std::string& userid, int favtype) const {
    std::lock_guard<std::mutex> lock(mutex_);
    Value list = Value::array();
    for (const Favourite& f : favourites_)
        if (f.userid == userid && f.favtype == favtype)
            list.push_back(Value{{"id", f.id}, {"name", f.name}, {"ecity", f.city}});
    return list;
}

std::string FakeAccountService::issuedSid(const std::string& userid) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Empty when the user has no live sid.
    std::string last;
    for (const auto& [sid, owner] : sids_)
        if (owner == userid && (last.empty() || sid.size() > last.size() || sid > last)) last = sid;
    return last;
}

std::string FakeAccountService::issuedToken(const std::string& userid) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Empty when no token has been issued to the user.
    std::string last;
    for (const auto& [token, owner] : tokens_)
        if (owner == userid && (last.empty() || token.size() > last.size() || token > last)) last = token;
    return last;
}

void FakeAccountService::expireSessions() {
    // Drops every sid, so checksid answers 6 and session actions fail, while tokens can still
    // obtain new sids through getsid.
    std::lock_guard<std::mutex> lock(mutex_);
    sids_.clear();
}

// The same bytes the face route serves for that path, to compare with what the client stored.
std::string FakeAccountService::avatarBytes(const std::string& path) const { return pngFor(path); }

void FakeAccountService::setPassportQuery(std::vector<std::string> parts) {
    std::lock_guard<std::mutex> lock(mutex_);
    passportQuery_ = std::move(parts);
}

void FakeAccountService::setPassportFails(bool fails) {
    std::lock_guard<std::mutex> lock(mutex_);
    passportFails_ = fails;
}

std::vector<std::string> FakeAccountService::passportLoginFor(const std::string& username, const std::string& from) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Issues a sid and a token the way sign-in does, sharing the issued_ counter, and returns them
    // as query parts ready for setPassportQuery. An unknown name issues nothing and returns no
    // parts.
    for (const User& u : users_) {
        if (u.username != username) continue;
        ++issued_;
        std::string sid = "S" + u.userid + "x" + std::to_string(issued_) + "q7Lm";
        std::string token = "T" + u.userid + "k" + std::to_string(issued_) + "Zr9Pw";
        sids_[sid] = u.userid;
        tokens_[token] = u.userid;
        return {"sid=" + sid, "accesstoken=" + token, "from=" + from, "userid=" + u.userid};
    }
    return {};
}

}  // namespace kest
