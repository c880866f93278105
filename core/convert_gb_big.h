#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace kest {

// Character-for-character conversion between simplified and traditional
// Chinese text through two tables of paired characters: the character at
// UTF-16 position n of "gb.txt" is the simplified form of the one at position
// n of "big5.txt". The text search converts what the user typed to simplified
// characters with big5ToGb before matching it against station and line names.
//
// The resource tables are read once per process and shared by every converter;
// a converter given other tables through its setters keeps its own copy.
class convertGB_BIG {
public:
    // Converter over the resource tables "gb.txt" and "big5.txt".
    convertGB_BIG();
    // Converter over the given tables (UTF-8 texts).
    convertGB_BIG(std::string gb, std::string big5);

    // Traditional to simplified: each UTF-16 unit found in string_BIG5 is
    // replaced by the unit at the same position of string_GB (first
    // occurrence wins). An absent text gives the empty text.
    std::string big5ToGb(const std::optional<std::string>& text) const;
    // Simplified to traditional, the roles of the two tables exchanged.
    std::string gbToBig5(const std::optional<std::string>& text) const;

    const std::string& string_GB() const;
    void setString_GB(std::string gb);
    const std::string& string_BIG5() const;
    void setString_BIG5(std::string big5);

    // Reads "gb.txt" and "big5.txt" from a folder; a file that cannot be read
    // gives an empty table, which converts nothing.
    static convertGB_BIG fromFolder(const std::string& folder);

private:
    struct Tables;
    static std::shared_ptr<const Tables> makeTables(std::string gb, std::string big5);
    static std::shared_ptr<const Tables> resourceTables();

    std::shared_ptr<const Tables> tables_;
};

}  // namespace kest
