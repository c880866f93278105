#pragma once
// The typed reading of a service reply: the fields a screen reads of one
// record, with their types, and the check that keeps a record only when it
// has the ones it needs. Pure functions on values; safe from any thread.
//
// The request tables beside the requests (user_control_bus.cpp,
// user_control_account.cpp) say, per request, which fields its screens read
// and how many records it asked for. A list is cut to that number before
// anything else looks at it; then each record is checked and one that misses
// a required field, or holds any field of another type, is dropped whole
// (never shown with blanks). A field the screens read with a default when
// the service leaves it out is optional: absent or null passes, anything
// else must have its type. What a request does when records were dropped (fail, or go on
// with the rest) is its table's business.
//
// A field may be a nested list (NestedList): a list inside a record, with
// its own limit and the fields of its entries, read with the record by
// readRecord and checkList.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/foundation/value.h"

namespace kest {

enum class FieldType {
    Text,          // a text
    Number,        // a number, or a text holding a decimal number ("12147370")
    Id,            // a text or an integer (codes, ids, kinds)
    TextOrNumber,  // a text or a finite number (a value shown as it came)
    List,          // an array
    Record,        // an object
    Flag,          // a boolean, a number, or a text holding a decimal number
};

struct NestedList;

struct FieldRule {
    std::string_view name;
    FieldType type;
    // A List whose entries are read too (see NestedList); null: any array.
    const NestedList* entries = nullptr;
    // Absent or null passes; a value must have the type.
    bool optional = false;
};

// A field that may be left out (see FieldRule::optional).
constexpr FieldRule optionalField(std::string_view name, FieldType type, const NestedList* entries = nullptr) {
    return FieldRule{name, type, entries, true};
}

using FieldRules = std::vector<FieldRule>;

// A list inside a record. Its entries are records with `fields`, or lists
// read by `lists` in turn. A list longer than `limit` is cut to its first
// `limit` entries when `cutLonger`, else it refuses the record; so does a
// list shorter than `least`, or one entry of the kept ones that does not
// read (a record with a stop or a stretch left out would show a wrong way).
// With `othersEmpty`, an entry of a list of lists that is not a non-empty
// list reads as the empty list (a stretch walked, not ridden).
struct NestedList {
    std::size_t limit = 0;
    bool cutLonger = false;
    const FieldRules* fields = nullptr;
    const NestedList* lists = nullptr;
    std::size_t least = 0;
    bool othersEmpty = false;
};

// Whether `value` has the type.
bool hasType(const Value& value, FieldType type);

// Whether `record` is an object holding every required field of `rules`,
// and each field it holds, with its type (the entries of nested lists are
// not looked at).
bool recordHas(const Value& record, const FieldRules& rules);

// `record` read by `rules`: nothing unless recordHas() and every nested list
// reads; else a copy with its nested lists cut. Sets `*cut` when a nested
// list was cut. Entries past a limit are not checked.
std::optional<Value> readRecord(const Value& record, const FieldRules& rules, bool* cut = nullptr);

// A list reply read: the records kept, and how the list was changed.
struct CheckedList {
    Value records = Value::array();
    std::size_t received = 0;  // entries in the reply
    std::size_t dropped = 0;   // of the first `limit`, those refused
    bool cut = false;          // the reply held more than `limit` entries
    bool nestedCut = false;    // a nested list of a kept record was cut

    // Nothing was dropped or cut: the reply is exactly what was read.
    bool whole() const { return dropped == 0 && !cut && !nestedCut; }
};

// Reads a list: its first `limit` entries (all when 0), each kept when
// `keep` accepts it: `keep` answers a bool (the entry is kept as it is) or
// an optional Value (kept in the entry's place). `list` must be an array;
// anything else gives nothing kept and `received` 0.
template <typename Keep>
CheckedList checkList(const Value& list, std::size_t limit, Keep keep) {
    CheckedList checked;
    if (!list.is_array()) return checked;
    checked.received = list.size();
    const std::size_t count = limit == 0 ? list.size() : std::min(limit, list.size());
    checked.cut = count < list.size();
    for (std::size_t i = 0; i < count; ++i) {
        if constexpr (std::is_same_v<std::invoke_result_t<Keep&, const Value&>, bool>) {
            if (keep(list[i])) {
                checked.records.push_back(list[i]);
                continue;
            }
        } else if (std::optional<Value> read = keep(list[i])) {
            checked.records.push_back(std::move(*read));
            continue;
        }
        ++checked.dropped;
    }
    return checked;
}

// The same with a table of fields as the test: each record kept is read by
// readRecord, its nested lists cut.
CheckedList checkList(const Value& list, std::size_t limit, const FieldRules& rules);

}  // namespace kest
