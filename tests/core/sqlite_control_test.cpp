/*
 * Exercises SQLiteControl against a database bound by name in SetUp, where table t gets three
 * rows. The tests cover text and typed row selection, the select, insert, replace, update and
 * delete builders, failures that return an empty optional or false and log a line, UTF-16
 * databases, and binding a name to a resource copy. A log sink stores every line under a mutex so
 * that logged() can check that a message was written. TearDown removes the sink again.
 */
#include "core/sqlite_control.h"

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/damaged_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kest {
namespace {

class SQLiteControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Lines are appended under logMutex_, the same lock logged() takes, so a sink call from
        // another thread cannot race a read of log_.
        Log::setSink([this](std::string_view line) {
            std::lock_guard<std::mutex> lock(logMutex_);
            log_.emplace_back(line);
        });
        // The rows cover a plain integer, 4294967297 (2^32 + 1, beyond 32 bits), a negative id, a
        // NULL note beside an empty one, and non-ASCII text.
        db_.initDatabaseWithName("sample.db");
        db_.executeSql("CREATE TABLE t (id INTEGER, name TEXT, ratio REAL, note TEXT);"
                       "INSERT INTO t VALUES (1, 'one', 1.5, NULL);"
                       "INSERT INTO t VALUES (4294967297, 'wide', -2.25, 'x');"
                       "INSERT INTO t VALUES (-7, '中文', 0.1, '');");
    }
    // The sink lambda captures this, so it must be cleared before the fixture is destroyed or
    // later log lines would reach a dead object.
    void TearDown() override { Log::setSink(nullptr); }

    // A database file at `path` made by `sql`.
    static void makeDatabase(const std::filesystem::path& path, const char* sql) {
        // A local instance creates the file and is released when the helper returns. ASSERT_TRUE
        // here only returns from this void helper, not from the calling test.
        SQLiteControl db;
        db.initDatabaseWithFullPath(path);
        ASSERT_TRUE(db.executeSql(sql)) << path;
    }

    // Substring match over every line captured since SetUp or the last clear of log_.
    bool logged(const std::string& text) {
        std::lock_guard<std::mutex> lock(logMutex_);
        for (const auto& l : log_)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    // Declared first, so it is constructed before db_ and destroyed after it.
    CityTestHome home_;
    SQLiteControl db_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

TEST_F(SQLiteControlTest, PathIsUnderCachesWithOrWithoutFolder) {
    // With no folder the file sits directly under the caches directory.
    EXPECT_EQ(db_.path(), Paths::caches().string() + "/sample.db");
    SQLiteControl inFolder;
    // The folder argument goes between the caches directory and the file name.
    inFolder.initDatabaseWithName("x", std::string("DBFiles"));
    EXPECT_EQ(inFolder.path(), Paths::caches().string() + "/DBFiles/x");
}

TEST_F(SQLiteControlTest, TextRowsFormatEveryColumnType) {
    auto rows = db_.selectWithSql("select id, name, ratio, note from t order by rowid");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    // Expected text per row. A NULL column becomes "", a REAL is written with six decimals, and
    // the id 4294967297 comes back as "1", its low 32 bits.
    struct Case {
        const char* id;
        const char* name;
        const char* ratio;
        const char* note;
    } cases[] = {
        {"1", "one", "1.500000", ""},     // NULL -> ""
        {"1", "wide", "-2.250000", "x"},  // 2^32 + 1 -> low 32 bits
        {"-7", "中文", "0.100000", ""},
    };
    // The bound 3 matches the size asserted above, so indexing cannot overrun.
    for (std::size_t i = 0; i < 3; ++i) {
        const Value& r = (*rows)[i];
        EXPECT_EQ(r["id"], cases[i].id) << i;
        EXPECT_EQ(r["name"], cases[i].name) << i;
        EXPECT_EQ(r["ratio"], cases[i].ratio) << i;
        EXPECT_EQ(r["note"], cases[i].note) << i;
    }
}

TEST_F(SQLiteControlTest, TypedRowsKeepNumbers) {
    // Unlike selectWithSql, this keeps integers and reals as JSON numbers instead of text.
    auto rows = db_.selectValueWithSql("select id, name, ratio, note from t order by rowid");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_TRUE((*rows)[0]["id"].is_number_integer());
    EXPECT_EQ((*rows)[0]["id"].get<long long>(), 1);
    EXPECT_EQ((*rows)[1]["id"].get<long long>(), 1);  // low 32 bits of 2^32 + 1
    EXPECT_EQ((*rows)[2]["id"].get<long long>(), -7);
    EXPECT_EQ((*rows)[0]["ratio"].get<double>(), 1.5);
    // The REAL is read in single precision, so 0.1 comes back as the float nearest 0.1 widened to
    // double, not as the double 0.1.
    EXPECT_EQ((*rows)[2]["ratio"].get<double>(), static_cast<double>(0.1f));  // single precision
    EXPECT_EQ((*rows)[0]["note"], "");
    EXPECT_EQ((*rows)[2]["name"], "中文");
}

TEST_F(SQLiteControlTest, ColumnNamesFollowAliases) {
    // Row keys are SQLite's column names. The unaliased expression keeps its text "count(*)", and
    // the alias replaces it.
    auto rows = db_.selectWithSql("select count(*), count(*) as total from t");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0]["count(*)"], "3");
    EXPECT_EQ((*rows)[0]["total"], "3");
}

TEST_F(SQLiteControlTest, MissingTableGivesEmptyListNotNil) {
    // The table does not exist, but the database opens, so both calls give an empty list. Only a
    // database that cannot be opened gives no list at all.
    auto rows = db_.selectWithTable("walk", std::nullopt, std::nullopt, std::string("count(*)"));
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());
    auto typed = db_.selectValueWithSql("select nothing from nowhere");
    ASSERT_TRUE(typed);
    EXPECT_TRUE(typed->empty());
}

TEST_F(SQLiteControlTest, UnopenableFileGivesNil) {
    SQLiteControl bad;
    // The parent folder does not exist, so opening fails. Every call then returns an empty
    // optional or false and logs the access message.
    bad.setPath((Paths::caches() / "no-such-folder" / "db").string());
    EXPECT_FALSE(bad.selectWithSql("select 1"));
    EXPECT_FALSE(bad.selectValueWithTable("t"));
    EXPECT_FALSE(bad.insertWithTable("t", Value{{"id", 1}}));
    EXPECT_FALSE(bad.deleteWithTable("t"));
    EXPECT_FALSE(bad.executeSql("select 1"));
    EXPECT_TRUE(logged("Can't access database"));
}

TEST_F(SQLiteControlTest, SelectWithTableBuildsConditionOrderAndColumns) {
    struct Case {
        std::optional<SqlCondition> situation;
        std::optional<std::string> order;
        std::optional<std::string> column;
        std::vector<std::string> names;
    };
    // Case 1 orders all rows by id: -7, 1, 4294967297 give 中文, one, wide. Case 2 drops -7 and
    // orders by name descending. Case 3 binds non-ASCII text. Case 4 needs no values and matches
    // the empty note but not the NULL one.
    std::vector<Case> cases = {
        {std::nullopt, std::string("id"), std::string("name"), {"中文", "one", "wide"}},
        {SqlCondition("id > ?", {Value(0)}), std::string("name desc"), std::nullopt, {"wide", "one"}},
        {SqlCondition("name = ?", {Value("中文")}), std::nullopt, std::nullopt, {"中文"}},
        {SqlCondition("note = ''"), std::nullopt, std::string("name"), {"中文"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto rows = db_.selectWithTable("t", cases[i].situation, cases[i].order, cases[i].column);
        ASSERT_TRUE(rows) << i;
        std::vector<std::string> names;
        for (const auto& r : *rows) names.push_back(r["name"].get<std::string>());
        EXPECT_EQ(names, cases[i].names) << i;
    }
    // Column nil selects every column.
    auto all = db_.selectWithTable("t", SqlCondition("id = ?", {Value(-7)}));
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1u);
    // Four columns: id, name, ratio and note.
    EXPECT_EQ((*all)[0].size(), 4u);
}

TEST_F(SQLiteControlTest, ValuesWithQuotesAndPercentAreStoredExactly) {
    // Quotes, text shaped like a statement, printf format signs and the empty string must all come
    // back unchanged. That holds when values reach SQLite as bound parameters, not as part of the
    // statement text or a format string.
    const std::vector<std::string> texts = {"it's", "'; DROP TABLE t; --", "100%", "%d %s", "引号\"和'单引号", ""};
    db_.executeSql("CREATE TABLE kv (k TEXT, v TEXT)");
    // Each row stores k = text and v = text + "!", so a lookup by k checks that v is exact.
    for (const auto& t : texts) EXPECT_TRUE(db_.insertWithTable("kv", Value{{"k", t}, {"v", t + "!"}})) << t;
    for (const auto& t : texts) {
        auto rows = db_.selectWithTable("kv", SqlCondition("k = ?", {Value(t)}), std::nullopt, std::string("v"));
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), 1u) << t;
        EXPECT_EQ((*rows)[0]["v"], t + "!");
    }
    // The table survived the text that looks like a statement.
    auto count = db_.selectWithSql("select count(*) as n from t");
    ASSERT_TRUE(count);
    EXPECT_EQ((*count)[0]["n"], "3");
}

TEST_F(SQLiteControlTest, NumbersAreWrittenAsTheirText) {
    // Column a has no declared type and so no affinity; b has INTEGER affinity and c has TEXT
    // affinity.
    db_.executeSql("CREATE TABLE nums (a, b INTEGER, c TEXT)");
    ASSERT_TRUE(db_.insertWithTable("nums", Value{{"a", 5}, {"b", 7}, {"c", 1.5}}));
    auto rows = db_.selectValueWithSql("select a, typeof(a) as ta, b, typeof(b) as tb, c from nums");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0]["a"], "5");  // no affinity: stays the text "5"
    EXPECT_EQ((*rows)[0]["ta"], "text");
    EXPECT_EQ((*rows)[0]["b"], 7);  // integer affinity turns "7" into 7
    EXPECT_EQ((*rows)[0]["tb"], "integer");
    // TEXT affinity keeps the written text of 1.5 as it is.
    EXPECT_EQ((*rows)[0]["c"], "1.5");
}

TEST_F(SQLiteControlTest, ReplaceUpdateAndDelete) {
    db_.executeSql("CREATE TABLE p (id INTEGER PRIMARY KEY, name TEXT)");
    EXPECT_TRUE(db_.insertWithTable("p", Value{{"id", 1}, {"name", "a"}}));
    // Id 1 already exists, so the primary key constraint rejects the row and the insert logs its
    // failure.
    EXPECT_FALSE(db_.insertWithTable("p", Value{{"id", 1}, {"name", "dup"}}));  // constraint
    EXPECT_TRUE(logged("insert fail"));
    // The replace overwrites row 1 instead of failing, so the first name below reads "b".
    EXPECT_TRUE(db_.replaceWithTable("p", Value{{"id", 1}, {"name", "b"}}));
    EXPECT_TRUE(db_.insertWithTable("p", Value{{"id", 2}, {"name", "c"}}));
    EXPECT_TRUE(db_.updateWithTable("p", Value{{"name", "it's"}}, SqlCondition("id = ?", {Value(2)})));
    auto rows = db_.selectWithTable("p", std::nullopt, std::string("id"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0]["name"], "b");
    EXPECT_EQ((*rows)[1]["name"], "it's");

    EXPECT_TRUE(db_.deleteWithTable("p", SqlCondition("name = ?", {Value("it's")})));
    // Once id 2 is gone only id 1 is left. The database is open, so the list is present and can be
    // dereferenced.
    EXPECT_EQ(db_.selectWithTable("p")->size(), 1u);
    EXPECT_TRUE(db_.deleteWithTable("p"));  // no condition: every row
    EXPECT_TRUE(db_.selectWithTable("p")->empty());
}

TEST_F(SQLiteControlTest, EmptyDictionaryAndBadStatementsFail) {
    // An empty object gives no columns to write, so the insert fails.
    EXPECT_FALSE(db_.insertWithTable("t", Value::object()));
    EXPECT_FALSE(db_.updateWithTable("t", Value::object(), SqlCondition("id = 1")));
    EXPECT_TRUE(logged("update fail:"));
    EXPECT_FALSE(db_.deleteWithTable("missing", SqlCondition("id = 1")));
    EXPECT_TRUE(logged("delete fail:"));
    EXPECT_FALSE(db_.executeSql("not sql"));
    EXPECT_TRUE(logged("sql exec fail"));
}

TEST_F(SQLiteControlTest, TextOfAUtf16DatabaseComesBackAsUtf8) {
    SQLiteControl wide;
    wide.initDatabaseWithFullPath(Paths::caches() / "wide.db");
    ASSERT_TRUE(wide.executeSql("PRAGMA encoding = 'UTF-16le'; CREATE TABLE w (name TEXT, n INTEGER);"));
    ASSERT_TRUE(wide.insertWithTable("w", Value{{"name", "人民广场 it's"}, {"n", 3}}));
    auto encoding = wide.selectWithSql("PRAGMA encoding");
    ASSERT_TRUE(encoding);
    ASSERT_EQ(encoding->size(), 1u);
    EXPECT_EQ((*encoding)[0]["encoding"], "UTF-16le");
    // Both selection paths must turn the stored UTF-16 text back into UTF-8.
    for (bool typed : {false, true}) {
        auto rows = typed ? wide.selectValueWithTable("w") : wide.selectWithTable("w");
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), 1u);
        EXPECT_EQ((*rows)[0]["name"], "人民广场 it's") << typed;
    }
    // A UTF-8 bound parameter must still match the UTF-16 stored text.
    auto found =
        wide.selectWithTable("w", SqlCondition("name = ?", {Value("人民广场 it's")}), std::nullopt, std::string("n"));
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0]["n"], "3");
}

TEST_F(SQLiteControlTest, ExecuteSqlWithoutAStatement) {
    // Empty input, a lone comment and ";" run nothing and succeed. An argument with no statement
    // to take it fails, as does a placeholder left unbound. Several statements in one text
    // succeed.
    struct Case {
        const char* sql;
        std::vector<Value> args;
        bool ok;
    } cases[] = {
        {"", {}, true},  // nothing to run succeeds
        {"  -- only a comment\n", {}, true},
        {";", {}, true},
        {"", {Value(1)}, false},  // an argument nothing takes
        {"select ?", {Value(1)}, true},
        {"select ?", {}, false},
        {"select 1; select 2;", {}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(db_.executeSql(c.sql, c.args), c.ok) << c.sql;
}

TEST_F(SQLiteControlTest, CreateAndDropTable) {
    // The column list is passed as text, parentheses included.
    db_.createTable("made", "(id INTEGER, name TEXT)");
    EXPECT_TRUE(logged("create table successful"));
    EXPECT_TRUE(db_.insertWithTable("made", Value{{"id", 1}, {"name", "x"}}));
    db_.createTable("made", "(id INTEGER)");  // IF NOT EXISTS: keeps the rows
    EXPECT_EQ(db_.selectWithTable("made")->size(), 1u);
    db_.dropTable("made");
    EXPECT_TRUE(logged("drop table successful"));
    EXPECT_TRUE(db_.selectWithTable("made")->empty());
    // A column list that cannot parse makes createTable log its failure instead of returning a
    // result.
    db_.createTable("bad", "(((");
    EXPECT_TRUE(logged("create table fail"));
}

TEST_F(SQLiteControlTest, BindingToUnknownNameCreatesEmptyDatabase) {
    {
        // Clearing first means the check below sees only lines written by this bind, not by the
        // one in SetUp.
        std::lock_guard<std::mutex> lock(logMutex_);
        log_.clear();
    }
    SQLiteControl fresh;
    // No resource has this name, so the bind logs a copy failure yet leaves an empty database file
    // that answers queries with no rows.
    fresh.initDatabaseWithName("nowhere.sql");
    EXPECT_TRUE(logged("Copy fail"));
    EXPECT_TRUE(Files::exists(Paths::caches() / "nowhere.sql"));
    auto rows = fresh.selectWithSql("select * from anything");
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());
}

TEST_F(SQLiteControlTest, BindingCopiesResourceOfThatName) {
    CityTestDir resources;
    // Builds a one-row resource database in a temporary directory and adds that directory to the
    // resource search.
    makeDatabase(resources / "seeded.db", "CREATE TABLE s (v TEXT); INSERT INTO s VALUES ('from resource');");
    Paths::addResourceDir(resources.path());
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        log_.clear();
    }
    SQLiteControl copy;
    copy.initDatabaseWithName("seeded.db");
    // Cleared right after the bind; the copy is already in the caches directory.
    Paths::clearAddedResourceDirs();
    EXPECT_FALSE(logged("Copy fail"));
    auto rows = copy.selectWithTable("s");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0]["v"], "from resource");
    // The copy is written to; the resource stays as it was.
    ASSERT_TRUE(copy.insertWithTable("s", Value{{"v", "local"}}));
    // Opening the resource by full path shows the insert above reached only the cached copy: one
    // row is still there.
    SQLiteControl original;
    original.initDatabaseWithFullPath(resources / "seeded.db");
    EXPECT_EQ(original.selectWithTable("s")->size(), 1u);
}

TEST_F(SQLiteControlTest, ResourceCopyThatDoesNotAnswerIsCopiedAgain) {
    CityTestDir resources;
    makeDatabase(resources / "list.db", "CREATE TABLE l (v TEXT); INSERT INTO l VALUES ('from resource');");
    Paths::addResourceDir(resources.path());
    const std::filesystem::path copy = Paths::caches() / "list.db";
    // Each make() puts something different at the copy path before binding. In these cases the
    // copy is kept only when table l answers with a row; every other file is moved aside and the
    // resource is copied again.
    struct Case {
        const char* name;
        std::function<void()> make;
        bool replaced;
    } cases[] = {
        {"garbage", [&] { ASSERT_TRUE(Files::writeAtomic(copy, std::string(5000, '\x7f'))); }, true},
        {"empty file", [&] { ASSERT_TRUE(Files::writeAtomic(copy, "")); }, true},
        {"no such table", [&] { makeDatabase(copy, "CREATE TABLE x (v TEXT); INSERT INTO x VALUES ('1');"); }, true},
        {"table without rows", [&] { makeDatabase(copy, "CREATE TABLE l (v TEXT);"); }, true},
        {"a folder", [&] { ASSERT_TRUE(Files::createDirectory(copy)); }, true},
        {"a good copy", [&] { makeDatabase(copy, "CREATE TABLE l (v TEXT); INSERT INTO l VALUES ('local');"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Files::remove(copy);
        // Removes the copy and the files movedAside lists for it, so the count at the end sees
        // only this case's move.
        for (const auto& aside : movedAside(copy)) Files::remove(aside);
        c.make();
        SQLiteControl list;
        list.initResourceCopyWithName("list.db", "l");
        EXPECT_EQ(list.path(), copy.string());
        auto rows = list.selectWithTable("l");
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), 1u);
        EXPECT_EQ((*rows)[0]["v"], c.replaced ? "from resource" : "local");
        // A replaced copy leaves exactly one moved-aside file; a kept copy leaves none.
        EXPECT_EQ(movedAside(copy).size(), c.replaced ? 1u : 0u);
    }
    Paths::clearAddedResourceDirs();
}

}  // namespace
}  // namespace kest
