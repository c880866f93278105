#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/map/coordinate.h"

namespace kest {

class SerialQueue;

// One file part of a multipart request.
struct UploadFile {
    std::string data;      // the bytes
    std::string key;       // form field name
    std::string filename;  // file name sent
    std::string mime;      // content type of the part
};

// The one client of the maker's account and bus services: the request layer
// with its reply cache and activity counter (this file and user_control.cpp),
// the bus queries (user_control_bus.cpp) and the account session.
class UserControl {
public:
    // Called with the reply text, or nothing when there is no reply.
    using ReplyBlock = std::function<void(std::optional<std::string>)>;
    // Bus queries: success gets the reply's "data"; failure gets the reply's
    // "error_message" as text, or nothing when no usable reply came.
    using SuccessBlock = std::function<void(const Value&)>;
    using FailureBlock = std::function<void(std::optional<std::string>)>;
    // Account callbacks kept while the session-expired alert is up.
    using AccountBlock = std::function<void(const Value&)>;

    static UserControl& sharedInstance();

    // MD5 of the text's GB18030 bytes as 32 lower-case hex digits.
    static std::string md5(const std::string& text);

    // ---- Request layer ---------------------------------------------------

    // Sends on the calling thread; `block` has run exactly once on return.
    // Offline (no reachability) a cached entry of any age answers; a miss
    // gives nothing. A request that fails gives the empty text; so does a
    // reply longer than ServiceHosts::maxReplyBytes() (after decoding), one
    // nesting deeper than kMaxJsonDepth, or a redirect to another origin.
    // Only replies with a 2xx status that parse as JSON are cached.
    void sendSynRequestWithURL(const std::string& url, int cache, const Value& params,
                               const std::vector<UploadFile>& fileData, const std::string& method,
                               ReplyBlock block);

    // Returns at once. A cache hit or a reply with status 200-299 reaches
    // `block` on the main queue; a failed request (the reply limits above
    // included) never calls it.
    void sendAsynRequestWithURL(const std::string& url, int cache, const Value& params,
                                const std::vector<UploadFile>& fileData, const std::string& method,
                                ReplyBlock block);

    // The stored reply (see ReplyCache::read). An entry that no longer parses
    // as JSON was damaged on disk: it is deleted and gives nothing.
    std::optional<std::string> readCacheWithURL(const std::string& url, const Value& params,
                                                bool withoutNetwork);
    void writeCacheWithURL(const std::string& url, const Value& params, int cacheTime,
                           std::string_view data);

    // Time-out of every request in seconds (60 by default).
    void setTimeoutInterval(double seconds);
    double timeoutInterval() const;

    // Number of requests in flight plus synchronous calls in progress, read
    // on the activity queue (so every count task posted before has run).
    // The application's status-bar indicator follows it on the main queue:
    // shown while it is above 0.
    int networkActivityCount() const;
    bool networkActivityIndicatorVisible() const;
    // Called on the activity queue whenever the indicator shows or hides.
    void setNetworkActivityIndicatorHandler(std::function<void(bool)> handler);

    // ---- Bus queries -----------------------------------------------------

    void getLineKindsWithCityPinyin(const std::string& city, SuccessBlock success,
                                    FailureBlock failure);
    void getLinesWithKindName(const std::string& kind, const std::string& city,
                              SuccessBlock success, FailureBlock failure);
    void queryLinesWithKeyword(const std::string& keyword, const std::string& city,
                               SuccessBlock success, FailureBlock failure);
    void queryStationsWithKeyword(const std::string& keyword, const std::string& city,
                                  SuccessBlock success, FailureBlock failure);
    void queryPositonsWithKeyword(const std::string& keyword, const std::string& city,
                                  SuccessBlock success, FailureBlock failure);
    // `station` is a server code or ":" followed by a name (asked by digest).
    void getStationInfo(const std::string& station, const std::string& city,
                        SuccessBlock success, FailureBlock failure);
    void getLineInfo(const std::string& line, const std::string& city, SuccessBlock success,
                     FailureBlock failure);
    void getNearStationsWithCoordinate(Coordinate coordinate, int distance,
                                       const std::string& city, SuccessBlock success,
                                       FailureBlock failure);
    // `from` and `to` are a station name (a string) or a place id (a number).
    void queryTransferFrom(const Value& from, const Value& to, const std::string& fromName,
                           const std::string& toName, const std::string& city,
                           SuccessBlock success, FailureBlock failure);
    void queryTransferFromCoord(Coordinate from, Coordinate to, const std::string& fromName,
                                const std::string& toName, const std::string& city,
                                SuccessBlock success, FailureBlock failure);

    // The "q" text of the station and line records: a value holding ":" is
    // asked by characters 8-15 of the digest of the value without its ":".
    static std::string busQueryText(const std::string& value);
    // Adds the named end stops to every route plan (see the bus queries).
    static Value completeTransferPlans(const Value& plans, const std::string& fromName,
                                       const std::string& toName);

    // ---- Session fields ----------------------------------------------------

    std::string sid() const;
    void setSid(std::string value);
    std::string userid() const;
    void setUserid(std::string value);
    std::string username() const;
    void setUsername(std::string value);
    std::string accesstoken() const;
    void setAccesstoken(std::string value);
    Value errorcode() const;
    void setErrorcode(Value value);
    Value userinfo() const;
    void setUserinfo(Value value);
    AccountBlock successBlock() const;
    void setSuccessBlock(AccountBlock block);
    std::function<void(std::optional<std::string>)> failureBlock() const;
    void setFailureBlock(std::function<void(std::optional<std::string>)> block);
    std::string faceImageName() const;
    void setFaceImageName(std::string value);

    UserControl(const UserControl&) = delete;
    UserControl& operator=(const UserControl&) = delete;

private:
    UserControl();

    double now() const;
    void countUp();
    void countDown();
    // Sends a bus query with the common fields and the action's own, and
    // hands the parsed reply (nothing when none parsed) to `handle`.
    void sendBusRequest(bool synchronous, int cache, const std::string& action,
                        const std::string& city, const Value& fields,
                        std::function<void(std::optional<Value>)> handle);

    mutable std::mutex mutex_;
    std::string sid_;
    std::string userid_;
    std::string username_;
    std::string accesstoken_;
    Value errorcode_;
    Value userinfo_ = Value::object();
    AccountBlock successBlock_;
    std::function<void(std::optional<std::string>)> failureBlock_;
    std::string faceImageName_;
    double timeout_ = 60.0;

    // Touched only by tasks on activityQueue_.
    int loadingCount_ = 0;
    bool indicatorVisible_ = false;
    std::function<void(bool)> indicatorHandler_;
    std::unique_ptr<SerialQueue> activityQueue_;
};

}  // namespace kest
