/*
 * Reads a select's options from its direct children, including options directly inside an
 * optgroup, whose disabled attribute passes to them. optionElements lists those elements.
 * selectOptions builds each option's text (whitespace collapsed), value, disabled flag and
 * selected flag. Without multiple, it leaves exactly one selected where the list allows it.
 */
#include "platform/ui/web/select_options.h"

#include <algorithm>

#include "platform/ui/web/font_capped.h"

namespace kest::web {

namespace {

bool isAsciiWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Calls `visit(option, inDisabledGroup)` for each option of the list.
template <class Visit>
void eachOption(const std::vector<litehtml::element::ptr>& children, Visit visit) {
    for (const auto& child : children) {
        const std::string tag = lowerCase(child->get_tagName());
        if (tag == "option") {
            visit(child, false);
        } else if (tag == "optgroup") {
            const bool disabled = child->get_attr("disabled") != nullptr;
            // Only direct option children of an optgroup count; deeper ones are skipped.
            for (int i = 0; i < int(child->get_children_count()); ++i)
                if (const auto option = child->get_child(i); lowerCase(option->get_tagName()) == "option")
                    visit(option, disabled);
        }
    }
}

}  // namespace

std::vector<litehtml::element::ptr> optionElements(const std::vector<litehtml::element::ptr>& children) {
    std::vector<litehtml::element::ptr> options;
    eachOption(children, [&](const litehtml::element::ptr& option, bool) { options.push_back(option); });
    return options;
}

std::string optionText(const litehtml::element::ptr& option) {
    litehtml::tstring text;
    option->get_text(text);
    std::string collapsed;
    bool blank = false;
    for (char c : text) {
        if (isAsciiWhiteSpace(c)) {
            // A space is owed only after some text has been kept, so leading and trailing
            // whitespace vanish: "  a \n b " gives "a b".
            blank = !collapsed.empty();
            continue;
        }
        if (blank) collapsed += ' ';
        blank = false;
        collapsed += c;
    }
    return collapsed;
}

std::vector<HtmlOption> selectOptions(const std::vector<litehtml::element::ptr>& children, bool multiple, int size) {
    std::vector<HtmlOption> options;
    int chosen = -1;
    eachOption(children, [&](const litehtml::element::ptr& option, bool inDisabledGroup) {
        HtmlOption o;
        o.text = optionText(option);
        const char* value = option->get_attr("value");
        // Without a value attribute, the collapsed text is the value.
        o.value = value ? value : o.text;
        o.disabled = inDisabledGroup || option->get_attr("disabled") != nullptr;
        o.selected = option->get_attr("selected") != nullptr;
        // Each selected option overwrites chosen, so the last one marked selected wins.
        if (o.selected) chosen = int(options.size());
        options.push_back(std::move(o));
    });
    if (multiple) return options;
    for (auto& o : options) o.selected = false;
    // A list box (size above 1) with nothing marked keeps nothing selected. A drop-down falls back
    // to the first option that is not disabled, and to none when all are disabled.
    if (chosen < 0 && size <= 1) {
        const auto first = std::find_if(options.begin(), options.end(), [](const auto& o) { return !o.disabled; });
        if (first != options.end()) chosen = int(first - options.begin());
    }
    if (chosen >= 0) options[std::size_t(chosen)].selected = true;
    return options;
}

}  // namespace kest::web
