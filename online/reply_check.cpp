/*
 * Checks reply values against field tables. hasType tests one value, recordHas tests one object
 * against a FieldRules table, and readRecord copies a record that passes, with each nested list
 * read by readList and readEntry, which recurse through records and lists of lists. The checkList
 * that takes rules wraps the template one and gathers whether any kept record had a nested list
 * cut.
 */
#include "online/reply_check.h"

#include <algorithm>
#include <cmath>

namespace kest {

namespace {

// Accepts an optional leading minus, then digits with at most one point, at most 32 characters in
// all, and at least one digit. "-12.5" and "7." pass; "-", ".", "+1" and "1e3" fail.
bool isDecimalText(const std::string& text) {
    if (text.empty() || text.size() > 32) return false;
    std::size_t i = text.front() == '-' ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

// Declared ahead because readEntry and readList call each other.
std::optional<Value> readList(const Value& list, const NestedList& rule, bool& cut);

std::optional<Value> readEntry(const Value& entry, const NestedList& rule, bool& cut) {
    if (rule.fields) return readRecord(entry, *rule.fields, &cut);
    // With othersEmpty, a null, an object or [] becomes [] instead of refusing the list.
    if (rule.lists && rule.othersEmpty && !(entry.is_array() && !entry.empty())) return Value::array();
    if (rule.lists) return readList(entry, *rule.lists, cut);
    return entry;
}

// Seven entries with limit 5 and cutLonger read five and set cut. Here a limit of 0 admits only an
// empty list unless cutLonger is set. One entry that fails to read fails the whole list.
std::optional<Value> readList(const Value& list, const NestedList& rule, bool& cut) {
    if (!list.is_array() || list.size() < rule.least) return std::nullopt;
    if (list.size() > rule.limit && !rule.cutLonger) return std::nullopt;
    const std::size_t count = std::min(list.size(), rule.limit);
    if (count < list.size()) cut = true;
    Value read = Value::array();
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<Value> entry = readEntry(list[i], rule, cut);
        if (!entry) return std::nullopt;
        read.push_back(std::move(*entry));
    }
    return read;
}

}  // namespace

bool hasType(const Value& value, FieldType type) {
    switch (type) {
        case FieldType::Text: return value.is_string();
        case FieldType::Flag:
            if (value.is_boolean()) return true;
            [[fallthrough]];
        case FieldType::Number:
            // A NaN or infinite float fails; an integer of any size passes.
            if (value.is_number()) return !value.is_number_float() || std::isfinite(value.get<double>());
            return value.is_string() && isDecimalText(value.get_ref<const std::string&>());
        case FieldType::Id: return value.is_string() || value.is_number_integer();
        case FieldType::TextOrNumber:
            return value.is_string() ||
                   (value.is_number() && (!value.is_number_float() || std::isfinite(value.get<double>())));
        case FieldType::List: return value.is_array();
        case FieldType::Record: return value.is_object();
    }
    return false;
}

bool recordHas(const Value& record, const FieldRules& rules) {
    if (!record.is_object()) return false;
    for (const FieldRule& rule : rules) {
        auto it = record.find(rule.name);
        // A missing key and an explicit null are treated alike.
        if (it == record.end() || it->is_null()) {
            if (rule.optional) continue;
            return false;
        }
        if (!hasType(*it, rule.type)) return false;
    }
    return true;
}

std::optional<Value> readRecord(const Value& record, const FieldRules& rules, bool* cut) {
    if (!recordHas(record, rules)) return std::nullopt;
    Value read = record;
    bool shortened = false;
    for (const FieldRule& rule : rules) {
        if (!rule.entries) continue;
        if (rule.optional && member(record, rule.name).is_null()) continue;
        std::optional<Value> list = readList(member(record, rule.name), *rule.entries, shortened);
        if (!list) return std::nullopt;
        read[std::string(rule.name)] = std::move(*list);
    }
    // shortened is local, so a record refused by a later nested list never reports a cut. The
    // caller's flag is only ever set, never cleared.
    if (shortened && cut) *cut = true;
    return read;
}

CheckedList checkList(const Value& list, std::size_t limit, const FieldRules& rules) {
    bool nestedCut = false;
    CheckedList checked = checkList(
        list, limit, [&rules, &nestedCut](const Value& record) { return readRecord(record, rules, &nestedCut); });
    checked.nestedCut = nestedCut;
    return checked;
}

}  // namespace kest
