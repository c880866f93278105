/*
 * Builds, for a pair of UTF-8 tables, two 65536-entry arrays that map each UTF-16 unit to its
 * counterpart in the other table, so converting a text means replacing every unit through one
 * array. Every default-constructed converter shares one table set, created on first use from the
 * resources. The other constructor, fromFolder and the setters each build a private set. A setter
 * keeps the other table as it is and rebuilds both arrays.
 */
#include "core/convert_gb_big.h"

#include "platform/foundation/paths.h"
#include "platform/foundation/text_util.h"

#include <algorithm>
#include <vector>

namespace kest {

namespace {

bool isSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

std::string readResource(const char* name) {
    const auto path = Paths::resource(name);
    // A resource with no path, or one that cannot be read, becomes an empty table, which pairs
    // nothing.
    return path ? Files::read(*path).value_or(std::string()) : std::string();
}

std::string readFile(const std::string& path) { return Files::read(path).value_or(std::string()); }

}  // namespace

// One lookup array per direction, indexed by UTF-16 unit; built once per
// pair of tables so that a conversion is one pass over the text.
struct convertGB_BIG::Tables {
    std::string gb;
    std::string big5;
    std::vector<char16_t> toGb;
    std::vector<char16_t> toBig5;
};

std::shared_ptr<const convertGB_BIG::Tables> convertGB_BIG::makeTables(std::string gb, std::string big5) {
    auto tables = std::make_shared<Tables>();
    tables->gb = std::move(gb);
    tables->big5 = std::move(big5);
    tables->toGb.resize(0x10000);
    tables->toBig5.resize(0x10000);
    // Every entry starts as the identity, so any unit that is not paired, surrogates included,
    // converts to itself.
    for (size_t unit = 0; unit < 0x10000; ++unit) {
        tables->toGb[unit] = static_cast<char16_t>(unit);
        tables->toBig5[unit] = static_cast<char16_t>(unit);
    }
    const std::u16string gbUnits = utf8ToUtf16(tables->gb);
    const std::u16string big5Units = utf8ToUtf16(tables->big5);
    // Only positions present in both tables pair up. Walking backwards lets
    // the first occurrence of a unit overwrite any later one. Surrogate units
    // are never paired, so a conversion cannot split a character.
    const size_t pairs = std::min(gbUnits.size(), big5Units.size());
    // Example: gb "AB" and big5 "CDE" give 2 pairs, A with C and B with D, while E maps to itself;
    // big5 "XX" against gb "ab" sets toGb[X] to b and then to a.
    for (size_t i = pairs; i-- > 0;) {
        const char16_t simplified = gbUnits[i];
        const char16_t traditional = big5Units[i];
        if (isSurrogate(simplified) || isSurrogate(traditional)) continue;
        tables->toGb[traditional] = simplified;
        tables->toBig5[simplified] = traditional;
    }
    return tables;
}

std::shared_ptr<const convertGB_BIG::Tables> convertGB_BIG::resourceTables() {
    // A function-local static is initialized once, even when several threads construct converters
    // at the same time.
    static const std::shared_ptr<const Tables> shared = [] {
        return makeTables(readResource("gb.txt"), readResource("big5.txt"));
    }();
    return shared;
}

convertGB_BIG::convertGB_BIG() : tables_(resourceTables()) {}

convertGB_BIG::convertGB_BIG(std::string gb, std::string big5) : tables_(makeTables(std::move(gb), std::move(big5))) {}

convertGB_BIG convertGB_BIG::fromFolder(const std::string& folder) {
    return convertGB_BIG(readFile(folder + "/gb.txt"), readFile(folder + "/big5.txt"));
}

namespace {

std::string convertWith(const std::vector<char16_t>& lookup, const std::optional<std::string>& text) {
    // An absent or empty text returns at once, without converting.
    if (!text || text->empty()) return {};
    std::u16string units = utf8ToUtf16(*text);
    // The index cannot go out of range, because each array holds one entry for every possible
    // char16_t value.
    for (char16_t& unit : units) unit = lookup[unit];
    return utf16ToUtf8(units);
}

}  // namespace

std::string convertGB_BIG::big5ToGb(const std::optional<std::string>& text) const {
    return convertWith(tables_->toGb, text);
}

std::string convertGB_BIG::gbToBig5(const std::optional<std::string>& text) const {
    return convertWith(tables_->toBig5, text);
}

const std::string& convertGB_BIG::string_GB() const { return tables_->gb; }

const std::string& convertGB_BIG::string_BIG5() const { return tables_->big5; }

// Each setter copies the other table and rebuilds both full arrays, so it costs as much as
// constructing a converter.
void convertGB_BIG::setString_GB(std::string gb) { tables_ = makeTables(std::move(gb), tables_->big5); }

void convertGB_BIG::setString_BIG5(std::string big5) { tables_ = makeTables(tables_->gb, std::move(big5)); }

}  // namespace kest
