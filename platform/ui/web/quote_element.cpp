#include "platform/ui/web/quote_element.h"

#include <cstring>
#include <string>

namespace kest::web {

namespace {

// Whether `el` is a ::before (`before`) or ::after pseudo-element.
bool isPseudo(const litehtml::element::ptr& el, bool before) {
    const char* tag = el ? el->get_tagName() : nullptr;
    return tag && std::strcmp(tag, before ? "::before" : "::after") == 0;
}

}  // namespace

void QuoteElement::parse_styles(bool is_reparse) {
    html_tag::parse_styles(is_reparse);
    // Inside another <q> at any depth, the second pair: CSS's quotes take
    // the last pair of a language's beyond its depth.
    bool inner = false;
    for (auto p = parent(); p && !inner; p = p->parent())
        if (const char* tag = p->get_tagName(); tag && strcasecmp(tag, "q") == 0) inner = true;
    const bool hasBefore = !m_children.empty() && isPseudo(m_children.front(), true);
    const bool hasAfter = !m_children.empty() && isPseudo(m_children.back(), false);
    auto mark = [](const litehtml::element::ptr& pseudo, const char* text) {
        pseudo->add_style(std::string("content:\"") + text + "\"", "");
        pseudo->parse_styles(false);
    };
    if (!hasBefore) mark(get_element_before(), inner ? "‘" : "“");
    if (!hasAfter) mark(get_element_after(), inner ? "’" : "”");
}

}  // namespace kest::web
