#pragma once
// City databases that are not what the loader expects, for the loader and
// route search tests: tables whose columns have no declared type (so every
// value keeps the type it was written with: ids as texts, reals, NULLs),
// views in place of tables, files that are no database, and a seeded
// generator of malformed cities.
//
//   writeSqlDatabase(dir / "city", std::string(kUntypedCitySchema) +
//                    "INSERT INTO station VALUES ('1', 'A', 'A'), ('190000000', 'B', 'B');");
//
//   MalformedCityGenerator gen(42);
//   for (int i = 0; i < 300; ++i) {
//       std::string what = gen.writeNext(dir / "city");   // what was made, for messages
//       ... load it, query gen.names() ...
//   }

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace kest {

// The six tables the loader reads, every column untyped.
extern const char* const kUntypedCitySchema;

// Cities whose `station` (with a real, empty `walk`) or whose `walk` is a
// view that never ends.
extern const char* const kEndlessStationView;
extern const char* const kEndlessWalkView;

// Creates a database file at `path` (replacing a file there) and runs every
// statement of `sql` in it. Fails the current test when that does not work.
std::filesystem::path writeSqlDatabase(const std::filesystem::path& path, const std::string& sql);

// An SQL text literal of any bytes (invalid UTF-8 included), as a text value.
std::string sqlText(const std::string& bytes);

class MalformedCityGenerator {
public:
    explicit MalformedCityGenerator(unsigned seed);

    // Writes the next file at `path`: mostly a small city whose tables are
    // damaged in random ways (ids as texts, mixed and negative, NULLs in any
    // column, repeated ids, stop rows and walks naming missing stations,
    // positions as texts or out of range, tables or columns missing, views),
    // sometimes an empty file, a file that is no database or a truncated one.
    // Returns a short description of what was made.
    std::string writeNext(const std::filesystem::path& path);

    // The station names written into the last city (as bytes; some are no
    // valid UTF-8), and a few texts that are no station's.
    const std::vector<std::string>& names() const { return names_; }

private:
    int pick(int low, int high);
    bool chance(int percent);
    std::string idLiteral(long long id);
    std::string numberLiteral(long long value);
    std::string positionLiteral(double value);
    std::string nameLiteral(int index);
    std::string table(const char* name, const std::vector<const char*>& columns,
                      const std::vector<std::vector<std::string>>& rows, std::string& what);

    std::mt19937 rng_;
    std::vector<std::string> names_;
};

}  // namespace kest
