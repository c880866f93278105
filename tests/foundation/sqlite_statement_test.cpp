/*
 * Tests the RAII wrappers over SQLite. openSqlite yields a connection handle that can be tested
 * for truth, reset or released, and SqliteStatement prepares text on that connection, steps it and
 * finalizes it when it goes out of scope. Each case gets a fresh database file holding a table t
 * with two rows. sqlite3_next_stmt then shows whether any statement is still prepared on the
 * connection.
 */
#include "platform/foundation/sqlite_statement.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace kest {
namespace {

class SqliteStatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the process id, so two runs of the test binary at once do not
        // share a database file.
        dir_ = std::filesystem::temp_directory_path() / ("kest-sqlite-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        file_ = dir_ / "store.sqlite";
        db_ = openSqlite(file_.c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        ASSERT_TRUE(db_);
        // The two seeded rows, 'a' and 'b', are what the step, count and move cases count on.
        ASSERT_EQ(sqlite3_exec(db_.get(), "CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('a'), ('b');", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
    }
    void TearDown() override {
        // The connection is closed before its folder is removed, so the file is no longer open
        // when it is deleted.
        db_.reset();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::filesystem::path file_;
    SqliteConnection db_;
};

TEST_F(SqliteStatementTest, StepsThroughRowsAndFinalizesWhenItGoes) {
    {
        SqliteStatement st(db_.get(), "SELECT v FROM t ORDER BY v");
        ASSERT_TRUE(st.ok());
        EXPECT_EQ(st.step(), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)), "a");
        EXPECT_EQ(sqlite3_next_stmt(db_.get(), nullptr), st.get());
    }
    // Nothing is left prepared on the connection, so it can close.
    EXPECT_EQ(sqlite3_next_stmt(db_.get(), nullptr), nullptr);
    // release hands the raw handle out of the wrapper, so db_ is empty for TearDown; sqlite3_close
    // returns SQLITE_OK only when no statement is left prepared.
    EXPECT_EQ(sqlite3_close(db_.release()), SQLITE_OK);
}

TEST_F(SqliteStatementTest, AFailedPrepareLeavesNoStatementAndTellsWhy) {
    SqliteStatement st(db_.get(), "SELECT nothing FROM missing");
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(st.prepareResult(), SQLITE_ERROR);
    // With no statement, step gives SQLITE_MISUSE.
    EXPECT_EQ(st.step(), SQLITE_MISUSE);
    EXPECT_EQ(sqlite3_next_stmt(db_.get(), nullptr), nullptr);
}

TEST_F(SqliteStatementTest, PreparesOneStatementAtATimeFromAText) {
    const std::string sql = "INSERT INTO t VALUES ('c');  INSERT INTO t VALUES ('d');";
    const char* tail = sql.c_str();
    const char* end = tail + sql.size();
    int statements = 0;
    while (tail < end) {
        // The third argument receives where the unprepared text begins, so each pass prepares the
        // next statement from what is left between tail and end.
        SqliteStatement st(db_.get(), std::string_view(tail, static_cast<std::size_t>(end - tail)), &tail);
        // Preparing only white space succeeds but yields no statement, so prepareResult is OK
        // while ok() is false.
        ASSERT_EQ(st.prepareResult(), SQLITE_OK);
        if (!st.ok()) continue;  // the white space at the end
        EXPECT_EQ(st.step(), SQLITE_DONE);
        ++statements;
    }
    EXPECT_EQ(statements, 2);
    SqliteStatement count(db_.get(), "SELECT COUNT(*) FROM t");
    ASSERT_EQ(count.step(), SQLITE_ROW);
    // The two seeded rows plus the two inserted give 4.
    EXPECT_EQ(sqlite3_column_int(count.get(), 0), 4);
}

TEST_F(SqliteStatementTest, AMovedStatementIsFinalizedOnce) {
    SqliteStatement first(db_.get(), "SELECT v FROM t");
    sqlite3_stmt* raw = first.get();
    SqliteStatement second(std::move(first));
    EXPECT_FALSE(first.ok());
    EXPECT_EQ(second.get(), raw);
    // Move assignment hands the same handle back and leaves second empty, so the statement is
    // finalized only once.
    first = std::move(second);
    EXPECT_EQ(first.get(), raw);
    EXPECT_EQ(first.step(), SQLITE_ROW);
}

TEST(OpenSqliteTest, AMissingFileOpensNothingReadOnly) {
    // Read-only without SQLITE_OPEN_CREATE cannot make the file, so the returned connection tests
    // false.
    EXPECT_FALSE(openSqlite("/nonexistent/kest/store.sqlite", SQLITE_OPEN_READONLY));
}

}  // namespace
}  // namespace kest
