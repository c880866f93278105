#include "settings/feed_back_control.h"

#include <sys/utsname.h>

#include <atomic>
#include <mutex>

#include "core/sqlite_control.h"
#include "online/connection.h"
#include "online/reply_log.h"
#include "online/uidevice_ext.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"
#include "settings/settings_info.h"

namespace kest {

namespace {

// A field of the line: its "|" would start another field.
std::string field(const std::string& text) { return replaceAll(text, "|", "｜"); }

// A value of the form: escaped as for a URL, and the characters that would
// end the value or change its meaning on the server ("&", "=", "+", "%", "#")
// too.
std::string formValue(const std::string& text) { return escapeWithAllowed(text, "-._~:/?[]@!$'()*,;"); }

// Binds `store` to the feedback store, made again from its template when
// damaged.
void openStore(SQLiteControl& store) {
    store.initStoreWithName(FeedBackControl::kDatabaseName, FeedBackControl::kTable, {"id", "content"});
}

// One post at a time in the process.
std::atomic<double>& postTimeout() {
    static std::atomic<double> seconds{FeedBackControl::kPostTimeoutSeconds};
    return seconds;
}

std::mutex& postMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

std::string FeedBackControl::systemVersion() {
    struct utsname names {};
    if (uname(&names) != 0) return {};
    return names.release;
}

std::string FeedBackControl::feedBackLine(const FeedBack& feedBack) {
    return formatObjc("%@|%@|%@|%@|%@|公交|IOS|@%@(IOS)", field(feedBack.feedBackContent),
                      field(feedBack.feedBackContract), feedBack.feedBackVersion, systemVersion(),
                      UIDeviceExt::GetDeviceVersion(), kProductName);
}

std::string FeedBackControl::postText(const std::string& line) {
    return "action=3&content=" + formValue(replaceAll(line, "'", "‘")) + "&imei=" + formValue(kDeviceField);
}

bool FeedBackControl::addFeedBack(const FeedBack& feedBack) {
    SQLiteControl store;
    openStore(store);
    return store.insertWithTable(kTable, Value{{"content", feedBackLine(feedBack)}});
}

void FeedBackControl::setTimeoutInterval(double seconds) { postTimeout().store(seconds); }

double FeedBackControl::timeoutInterval() { return postTimeout().load(); }

void FeedBackControl::postFeedBack() {
    if (!Connection::sharedConnection().isReachability()) return;
    std::lock_guard lock(postMutex());
    SQLiteControl store;
    openStore(store);
    const auto rows = store.selectValueWithSql("select * from feedback order by id asc");
    if (!rows) return;
    bool accepted = false;
    for (const Value& row : *rows) {
        const std::string text = postText(stringValue(row.value("content", Value())));
        const std::string url = SettingsInfo::feedbackUrl() + "?" + text;
        // The query holds what the person wrote and how to reach them: the
        // log gets the address alone.
        Log::infoLine("urlString:" + SettingsInfo::feedbackUrl());
        HttpRequest request;
        request.method = "POST";
        request.url = url;
        request.body = text;
        request.timeoutSeconds = timeoutInterval();
        request.maxBodyBytes = 64 * 1024;
        const HttpResponse response = HttpClient::send(request);
        Log::infoLine("returnString:" + cutForLog(response.body, response.body.size()));
        if (response.ok() && response.body == "1")
            accepted = store.deleteWithTable(kTable, SqlCondition("id = ?", {row.value("id", Value())})) || accepted;
    }
    // A deleted row's text stays in the file's free pages until they are
    // rebuilt: what the person wrote and their contact leave with the row.
    if (accepted) store.executeSql("VACUUM");
}

bool FeedBackControl::postFeedBack(const FeedBack& feedBack) {
    if (!addFeedBack(feedBack)) {
        Log::infoLine("Feedback error");
        return false;
    }
    postFeedBack();
    return true;
}

}  // namespace kest
