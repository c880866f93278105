// kest-citylist: builds the city list database (table `trovucity`) from the
// reviewed text list.
//
//   kest-citylist <cities.txt> <output file>
//
// The text format is described at the top of cities.txt. The tool refuses a
// list with a malformed line, a pinyin that is not lower-case letters, or a
// repeated name or pinyin.

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One accepted city, in the column order of table trovucity. id is its 1-based place among the
// accepted cities. kind, zx and ky come from the group line above it. sh is the sort key, 0 when
// the line gives none. ky is emptied for a city marked hidden.
struct Row {
    int id;
    std::string city, ecity, kind, ky;
    int zx, sh;
};

// Prints the line number and the problem, then returns false, so callers can write `return
// fail(...)` and drop the whole list at the first bad line.
bool fail(int lineNo, const std::string& what) {
    std::fprintf(stderr, "cities list line %d: %s\n", lineNo, what.c_str());
    return false;
}

// A line starting with '=' opens a group whose kind, zx and ky apply to every city line after it,
// until the next group. Reading stops at the first error, and rows may then hold the cities
// accepted before it. An empty list is valid.
bool readList(const char* file, std::vector<Row>& rows) {
    std::ifstream in(file);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file);
        return false;
    }
    std::string line, kind, ky;
    int zx = 0, lineNo = 0;
    bool inGroup = false;
    std::set<std::string> names, pinyins;
    while (std::getline(in, line)) {
        ++lineNo;
        // Drops a trailing carriage return, so a list saved with CRLF line endings parses the
        // same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        if (line[0] == '=') {
            std::string eq;
            // The '=' must be a word of its own ("=bus" fails), and zx must read as an integer.
            // Words after ky are ignored.
            if (!(words >> eq >> kind >> zx >> ky) || eq != "=") return fail(lineNo, "bad group line");
            inGroup = true;
            continue;
        }
        if (!inGroup) return fail(lineNo, "city before the first group");
        // The id is the count of accepted cities plus one, so ids run 1, 2, 3… in file order with
        // no gaps. Because ky is copied, "hidden" clears it for this city only.
        Row r{static_cast<int>(rows.size()) + 1, "", "", kind, ky, zx, 0};
        std::string word;
        if (!(words >> r.city >> r.ecity)) return fail(lineNo, "bad city line");
        // Each word after the two names is either "hidden" or a sort key. When several numbers
        // appear, the last one wins.
        while (words >> word) {
            if (word == "hidden")
                r.ky.clear();
            else {
                try {
                    std::size_t used = 0;
                    // stoi accepts a leading number such as "12a" (used = 2), so comparing used
                    // with the word's size refuses trailing characters. A word with no number, or
                    // one outside the int range, throws and is caught below.
                    r.sh = std::stoi(word, &used);
                    if (used != word.size()) return fail(lineNo, "bad sort key " + word);
                } catch (...) {
                    return fail(lineNo, "bad sort key " + word);
                }
            }
        }
        // Only the bytes a–z pass, so capitals, digits, tone marks and any non-ASCII byte are
        // refused.
        for (char ch : r.ecity)
            if (ch < 'a' || ch > 'z') return fail(lineNo, "pinyin must be lower-case letters: " + r.ecity);
        // The name and the pinyin are checked separately, and a repeat of either one refuses the
        // list.
        if (!names.insert(r.city).second) return fail(lineNo, "repeated name " + r.city);
        if (!pinyins.insert(r.ecity).second) return fail(lineNo, "repeated pinyin " + r.ecity);
        rows.push_back(r);
    }
    return true;
}

// Any old file is deleted first, so CREATE TABLE cannot meet an existing table. ok chains every
// step, so the first failure skips the rest. All rows are committed together by the single COMMIT
// below.
bool writeDb(const char* file, const std::vector<Row>& rows) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(file, &db) == SQLITE_OK;
    ok = ok && sqlite3_exec(db,
                            "BEGIN; CREATE TABLE trovucity (id INTEGER PRIMARY KEY, city TEXT NOT NULL,"
                            " ecity TEXT NOT NULL, kind TEXT NOT NULL, ky TEXT NOT NULL, zx INTEGER, sh INTEGER);",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO trovucity VALUES (?,?,?,?,?,?,?)", -1, &st, nullptr) == SQLITE_OK;
    for (const Row& r : rows) {
        if (!ok) break;
        // One prepared statement is reused for every row: reset, rebind, step. SQLITE_TRANSIENT
        // makes SQLite copy each string.
        sqlite3_reset(st);
        sqlite3_bind_int(st, 1, r.id);
        sqlite3_bind_text(st, 2, r.city.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, r.ecity.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, r.kind.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, r.ky.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 6, r.zx);
        sqlite3_bind_int(st, 7, r.sh);
        ok = sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    // sqlite3_open can hand back a connection even when it fails, so its message is used whenever
    // db is set.
    if (!ok) std::fprintf(stderr, "cannot write %s: %s\n", file, db ? sqlite3_errmsg(db) : "open failed");
    sqlite3_close(db);
    return ok;
}

}  // namespace

// Exit status is 2 for a wrong argument count and 1 when reading or writing fails. The list is
// fully checked before the output is touched, so a bad list leaves the old file in place.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <cities.txt> <output file>\n", argv[0]);
        return 2;
    }
    std::vector<Row> rows;
    if (!readList(argv[1], rows)) return 1;
    if (!writeDb(argv[2], rows)) return 1;
    std::printf("%s: %zu cities\n", argv[2], rows.size());
    return 0;
}
