#pragma once
// The feedback store and its posting. Each submit stores one line in the
// SQLite file "feedbackDB.sql" at the top of Caches (copied from the resource
// of that name), table `feedback` (`id` growing with insertion, `content`);
// a store that is damaged (not a whole database with that table, a folder or
// a link in its place) is moved aside and made again from the template;
// then every stored line is posted to the mobile web host's "getPost.php",
// oldest first, and a line leaves the store only when the server answers
// exactly "1". Lines refused, failed or written offline wait for the next
// submit; nothing else posts them.
//
// The line: "<content>|<contact>|<version>|<system version>|<device
// model>|公交|IOS|@Kest公交(IOS)". A "|" typed in the content or the contact
// becomes "｜" (U+FF5C), so every line keeps its eight fields.
//
// The post: "action=3&content=<line>&imei=IOS不能获取UDID", every "'" of the
// line turned into "‘" (U+2018), each value escaped for a URL (what may not
// stand in a URL, and "&", "=", "+", "%" and "#", become %XX of their UTF-8
// bytes), sent as the query and as the body of a POST, 20 s time-out. The log
// gets "urlString:" with the address without its query (the line holds the
// person's text and contact) and "returnString:" with the reply.
//
// Threads: every call blocks its caller (the form calls them on a worker
// thread). Posting runs one at a time in the process, so two submits never
// send the same row twice. Stateless between calls.

#include "settings/feed_back.h"

#include <optional>
#include <string>

namespace kest {

class FeedBackControl {
public:
    static constexpr const char* kDatabaseName = "feedbackDB.sql";
    static constexpr const char* kTable = "feedback";
    static constexpr const char* kProductName = "Kest公交";
    static constexpr const char* kDeviceField = "IOS不能获取UDID";
    static constexpr double kPostTimeoutSeconds = 20;

    // The time-out of each post (kPostTimeoutSeconds unless set). Any thread.
    static void setTimeoutInterval(double seconds);
    static double timeoutInterval();

    // Stores the record's line; when stored, posts the store and answers
    // true; when not, logs "Feedback error", sends nothing (pending rows
    // included) and answers false.
    static bool postFeedBack(const FeedBack& feedBack);
    // Builds the line and inserts it; true when the row was inserted.
    static bool addFeedBack(const FeedBack& feedBack);
    // Posts every stored row, oldest first, deleting each one answered "1".
    // Without a connection nothing is sent and the store is not opened.
    static void postFeedBack();

    // The stored line of a record.
    static std::string feedBackLine(const FeedBack& feedBack);
    // The escaped form text of a stored line (query and body of its post).
    static std::string postText(const std::string& line);
    // The system version text put in the line (the kernel's release here).
    static std::string systemVersion();
};

}  // namespace kest
