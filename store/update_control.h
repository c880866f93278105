#pragma once
// The update-check request and its reply, the version of an installed city
// database and its schema test. Stateless; every call blocks the caller's
// thread and is safe from any thread. Opens of a city database are read-only
// and never create a file.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "store/update_info.h"

namespace kest {

class UpdateControl {
public:
    // The empty text for null, absent (a null Value) or an empty text; else
    // the value as text (numbers in decimal).
    static std::string checkNull(const Value& value);

    // Sends the update-check request ("checkupdate4.php" with appver, or with
    // city and dbver) and parses the reply; nullopt when no reply came, it
    // is not a JSON object, or it does not say what is read of it: such a
    // reply is a failed check, never "no update". Unreadable are an "update"
    // (or, in an application check, an "appstoreupdate") other than a
    // boolean, a number or a decimal text (null, a list, an object, any
    // other text), a "ver", "url", "appstorever" or "appstoreurl" that is no
    // text (nor number, nor null) and a "changelog" that is no list. A flag
    // left out or written as the empty text says no update. The changelog
    // keeps its first 100 lines that are texts. Application check:
    // `version` is the application version and the city arguments are
    // ignored. City check: `version` is the city database version or "0".
    static std::optional<UpdateInfo> updateWithVersion(const std::string& version, bool isSoftware,
                                                       const std::string& mCity, const std::string& eCity);
    // The parse of one reply object (what updateWithVersion does after the request).
    static UpdateInfo updateInfoFromReply(const Value& reply, const std::string& version, bool isSoftware,
                                          const std::string& mCity, const std::string& eCity);

    // The text of `lastdate` of the first row of table `info` of the installed
    // city database; nullopt without the file, the table or a row.
    static std::optional<std::string> getCityVersion(const std::string& cityPinyin);
    // The same of any database file (a package's, before it is installed);
    // nullopt also when `info` is no real table.
    static std::optional<std::string> getDatabaseVersion(const std::filesystem::path& file);
    // True when the installed city database has table `walk` (current schema).
    static bool checkNewVersionDatabase(const std::string& cityPinyin);

    // Base URL of the update server (Info key "UpdateServiceHost", no trailing "/").
    static std::string updateServiceHost();
    // The update-check page: host + "/checkupdate4.php".
    static std::string updateCheckUrl();
};

}  // namespace kest
