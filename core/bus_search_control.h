#pragma once
// Keyword search behind the suggestion lists: stations by the beginning of
// their pinyin or a part of their name, lines by a part of their name. The
// typed text is upper-cased (Latin letters) and turned from traditional into
// simplified characters before it is matched, exactly and case-sensitively.

#include "platform/foundation/value.h"

#include <string>
#include <string_view>
#include <vector>

namespace kest {

class BusSearchControl {
public:
    // Station names, each once. A text starting with a Latin letter is taken
    // as a pinyin prefix first (names in plain string order); when it is not
    // one, or the text starts otherwise, names containing the text are given,
    // those starting with it first. Reads the loaded network (offline mode).
    static std::vector<std::string> searchStationsWithText(const std::string& text);
    // Line entries, each once: offline {"name": line name}, online the
    // catalogue entries (named under "busw"); names starting with the text
    // first, each part in plain string order.
    static std::vector<Value> searchLinesWithText(const std::string& text);

    // The text that is matched: Latin letters upper-cased, traditional
    // characters made simplified.
    static std::string searchTextWithText(const std::string& text);
    // Plain string order: code unit by code unit over UTF-16, case-sensitive.
    static bool plainLess(std::string_view a, std::string_view b);
};

}  // namespace kest
