#include "platform/ui/web/monospace_size.h"

#include <cmath>
#include <string>
#include <string_view>

#include "platform/foundation/text_util.h"

namespace kest::web {

namespace {

// Whether `el`'s font family is the generic monospace alone ("monospace,
// monospace" or a named face is not).
bool monospace(const litehtml::element* el) {
    const char* family = el ? el->get_style_property("font-family", true, nullptr) : nullptr;
    return family && toLower(trim(family)) == "monospace";
}

// How a font-size value relates to the size it is given from.
enum class SizeKind { Keyword, Relative, Absolute };

SizeKind kindOf(const char* value) {
    const std::string v = toLower(trim(value));
    static constexpr std::string_view kKeywords[] = {"xx-small", "x-small",  "small",     "medium", "large",
                                                     "x-large",  "xx-large", "xxx-large", "initial"};
    for (std::string_view k : kKeywords)
        if (v == k) return SizeKind::Keyword;
    if (v == "larger" || v == "smaller" || v == "inherit" || v == "unset") return SizeKind::Relative;
    for (std::string_view unit : {"em", "ex", "ch", "%"})
        if (v.size() > unit.size() && v.compare(v.size() - unit.size(), unit.size(), unit) == 0)
            return SizeKind::Relative;  // rem too
    return SizeKind::Absolute;
}

// Whether `el`'s size comes from a length in absolute units: its own, or,
// through sizes relative to their parents', an ancestor's. A keyword
// starts afresh from the default size.
bool absoluteSize(const litehtml::element& el) {
    for (const litehtml::element* e = &el; e; e = e->parent().get()) {
        const char* value = e->get_style_property("font-size", false, nullptr);
        if (!value) continue;
        switch (kindOf(value)) {
            case SizeKind::Keyword: return false;
            case SizeKind::Absolute: return true;
            case SizeKind::Relative: break;
        }
    }
    return false;
}

}  // namespace

int browserFontSize(const litehtml::element& el, int size) {
    // An element that names no family of its own has its parent's.
    if (!el.get_style_property("font-family", false, nullptr)) return size;
    const litehtml::element::ptr parent = el.parent();
    const bool mono = monospace(&el);
    if (mono == monospace(parent.get()) || absoluteSize(el)) return size;
    const double normal = el.get_document()->container()->get_default_font_size();
    if (normal <= 0) return size;
    const double scale = mono ? kMonospaceFontSize / normal : normal / kMonospaceFontSize;
    return int(std::lround(size * scale));
}

}  // namespace kest::web
