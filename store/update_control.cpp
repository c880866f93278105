#include "store/update_control.h"

#include <sqlite3.h>

#include "platform/foundation/info.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/sqlite_statement.h"
#include "store/city_database_rule.h"
#include "store/connection_control.h"
#include "store/database_file_control.h"

namespace kest {

namespace {

// A read-only handle on an installed city database; never creates a file.
class ReadOnlyDatabase {
public:
    explicit ReadOnlyDatabase(const std::string& cityPinyin)
        : ReadOnlyDatabase(cityPinyin.empty() ? std::filesystem::path()
                                              : std::filesystem::path(DatabaseFileControl::fullPathWithPath(
                                                    DatabaseFileControl::dbFolder(), cityPinyin))) {}
    explicit ReadOnlyDatabase(const std::filesystem::path& file) {
        if (file.empty() || !Files::exists(file) || Files::isDirectory(file)) return;
        db_ = openSqlite(file.c_str(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        if (!db_) Log::info("Can't access database %s", file.filename().c_str());
    }

    // True when the database has a real table of that (lower-case) name; a
    // view of that name might run without bound.
    bool hasTable(const std::string& name) const {
        if (!db_) return false;
        const std::optional<CityDatabaseRule::Schema> schema = CityDatabaseRule::readSchema(db_.get());
        return schema && schema->tables.count(name) > 0;
    }

    // The first column of the first row of a fixed statement, as text
    // (null as the empty text); nullopt without a row or on failure.
    std::optional<std::string> firstText(const char* sql) const {
        if (!db_) return std::nullopt;
        SqliteStatement st(db_.get(), sql);
        if (!st.ok()) return std::nullopt;
        sqlite3_stmt* stmt = st.get();
        std::optional<std::string> value;
        if (st.step() == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            value = text ? std::string(reinterpret_cast<const char*>(text),
                                       static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)))
                         : std::string();
        }
        return value;
    }

private:
    SqliteConnection db_;
};

// A 64-bit integer from a number or a decimal text, stored in 32 bits by truncation.
int32_t truncatedInt(const Value& reply, const char* key) {
    auto it = reply.find(key);
    if (it == reply.end()) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(longLongValue(*it))));
}

bool flag(const Value& reply, const char* key) {
    auto it = reply.find(key);
    return it != reply.end() && boolValue(*it);
}

// A truth value as the server writes it: a boolean, a number or a decimal
// text; the empty text is an empty value, so false like an absent one. Null,
// any other text, a list or an object says nothing.
bool readableFlag(const Value& value) {
    if (value.is_boolean() || value.is_number()) return true;
    if (!value.is_string()) return false;
    const std::string& t = value.get_ref<const std::string&>();
    return t.size() <= 18 && t.find_first_not_of("0123456789") == std::string::npos;
}

// What is read of an update-check reply first: whether there is an update
// ("update", and for an application check "appstoreupdate", the store
// edition's own answer). A flag left out says no; one that is there must be
// readable.
bool replyReadable(const Value& reply, bool isSoftware) {
    auto update = reply.find("update");
    auto store = reply.find("appstoreupdate");
    if (update != reply.end() && !readableFlag(*update)) return false;
    return !isSoftware || store == reply.end() || readableFlag(*store);
}

// The most changelog lines kept; a reply with more is cut there.
constexpr std::size_t kChangelogLimit = 100;

// The other fields read of a reply, when they are there: texts (a number, as
// a version "4.5" may come, or null) and the changelog as a list (a size
// that is no number reads as 0, the size unknown). A field of
// another type makes the reply unreadable: nothing of it is believed.
bool fieldsReadable(const Value& reply) {
    for (const char* key : {"ver", "url", "appstorever", "appstoreurl"}) {
        auto it = reply.find(key);
        if (it != reply.end() && !it->is_null() && !it->is_string() && !it->is_number()) return false;
    }
    auto log = reply.find("changelog");
    return log == reply.end() || log->is_null() || log->is_array();
}

std::string text(const Value& reply, const char* key) {
    auto it = reply.find(key);
    return it == reply.end() ? std::string() : UpdateControl::checkNull(*it);
}

}  // namespace

std::string UpdateControl::checkNull(const Value& value) {
    if (value.is_null()) return {};
    return stringValue(value);
}

std::string UpdateControl::updateServiceHost() {
    std::string host = Info::string("UpdateServiceHost");
    if (host.empty()) host = "https://update.example.invalid";
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host;
}

std::string UpdateControl::updateCheckUrl() { return updateServiceHost() + "/checkupdate4.php"; }

UpdateInfo UpdateControl::updateInfoFromReply(const Value& reply, const std::string& version, bool isSoftware,
                                              const std::string& mCity, const std::string& eCity) {
    UpdateInfo info;
    if (isSoftware) {
        info.appstorehasUpdate = flag(reply, "appstoreupdate");
        info.appstoreURL = text(reply, "appstoreurl");
    } else {
        info.mCity = mCity;
        info.eCity = eCity;
    }
    info.isSucceed = true;
    info.isSoftware = isSoftware;
    info.hasUpdate = flag(reply, "update");
    info.size = truncatedInt(reply, "size");
    info.zipsize = truncatedInt(reply, isSoftware ? "zipsize" : "size");
    info.URL = text(reply, "url");
    auto log = reply.find("changelog");
    if (log != reply.end() && log->is_array()) {
        // Cut to the lines shown; a line that is no text is dropped.
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < log->size() && i < kChangelogLimit; ++i)
            if ((*log)[i].is_string()) lines.push_back(checkNull((*log)[i]));
        info.changelog = std::move(lines);
    }
    info.currentVersion = version;
    info.newestVersion = text(reply, "ver");
    info.appstoreNewestVersion = text(reply, "appstorever");
    return info;
}

std::optional<UpdateInfo> UpdateControl::updateWithVersion(const std::string& version, bool isSoftware,
                                                           const std::string& mCity, const std::string& eCity) {
    Value param = isSoftware ? Value{{"appver", version}} : Value{{"city", eCity}, {"dbver", version}};
    std::optional<Value> reply = ConnectionControl::connectWithUrl(updateCheckUrl(), "get", param);
    if (!reply || !reply->is_object()) return std::nullopt;
    if (!replyReadable(*reply, isSoftware)) {
        Log::error("update check: the reply's update flag is of another type");
        return std::nullopt;
    }
    if (!fieldsReadable(*reply)) {
        Log::error("update check: the reply holds a version, an address or a changelog of another type");
        return std::nullopt;
    }
    return updateInfoFromReply(*reply, version, isSoftware, mCity, eCity);
}

std::optional<std::string> UpdateControl::getCityVersion(const std::string& cityPinyin) {
    return ReadOnlyDatabase(cityPinyin).firstText("select lastdate from info");
}

std::optional<std::string> UpdateControl::getDatabaseVersion(const std::filesystem::path& file) {
    ReadOnlyDatabase db(file);
    if (!db.hasTable("info")) return std::nullopt;
    return db.firstText("select lastdate from info");
}

bool UpdateControl::checkNewVersionDatabase(const std::string& cityPinyin) {
    return ReadOnlyDatabase(cityPinyin).firstText("select count(*) from walk").has_value();
}

}  // namespace kest
