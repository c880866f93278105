#include "online/reply_check.h"

#include <cmath>

namespace kest {

namespace {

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

}  // namespace

bool hasType(const Value& value, FieldType type) {
    switch (type) {
        case FieldType::Text: return value.is_string();
        case FieldType::Number:
            if (value.is_number()) return !value.is_number_float() || std::isfinite(value.get<double>());
            return value.is_string() && isDecimalText(value.get_ref<const std::string&>());
        case FieldType::Id: return value.is_string() || value.is_number_integer();
        case FieldType::List: return value.is_array();
        case FieldType::Record: return value.is_object();
        case FieldType::OptionalText: return value.is_null() || value.is_string();
    }
    return false;
}

bool recordHas(const Value& record, const FieldRules& rules) {
    if (!record.is_object()) return false;
    for (const FieldRule& rule : rules) {
        auto it = record.find(rule.name);
        if (it == record.end()) {
            if (rule.type == FieldType::OptionalText) continue;
            return false;
        }
        if (!hasType(*it, rule.type)) return false;
    }
    return true;
}

CheckedList checkList(const Value& list, std::size_t limit, const FieldRules& rules) {
    return checkList(list, limit, [&rules](const Value& record) { return recordHas(record, rules); });
}

}  // namespace kest
