/*
 * Builds the element litehtml makes for a tag: a factory chosen by tag name from a table built on
 * the first call wraps litehtml's class, or a web-view class, in FontCapped, and a tag absent from
 * the table gets ListItem over html_tag.
 */
#include "platform/ui/web/font_capped.h"

#include <litehtml/el_anchor.h>
#include <litehtml/el_base.h>
#include <litehtml/el_body.h>
#include <litehtml/el_break.h>
#include <litehtml/el_div.h>
#include <litehtml/el_font.h>
#include <litehtml/el_image.h>
#include <litehtml/el_link.h>
#include <litehtml/el_para.h>
#include <litehtml/el_table.h>
#include <litehtml/el_td.h>
#include <litehtml/el_title.h>
#include <litehtml/el_tr.h>

#include <unordered_map>

#include "platform/ui/web/line_breaks.h"
#include "platform/ui/web/list_item.h"
#include "platform/ui/web/quote_element.h"

namespace kest::web {

namespace {

// One instantiation per class, so each table entry is a plain function pointer.
template <class Tag>
std::shared_ptr<litehtml::element> makeCapped(const std::shared_ptr<litehtml::document>& doc) {
    return std::make_shared<FontCapped<Tag>>(doc);
}

}  // namespace

std::shared_ptr<litehtml::element> cappedElement(const std::string& tag,
                                                 const std::shared_ptr<litehtml::document>& doc) {
    using Make = std::shared_ptr<litehtml::element> (*)(const std::shared_ptr<litehtml::document>&);
    // The keys are lower case and the lookup is exact; a null entry means the tag gets no element.
    static const std::unordered_map<std::string, Make> kClasses{
        {"br", &makeCapped<LineBreak>},
        {"p", &makeCapped<ListItem<litehtml::el_para>>},
        {"img", &makeCapped<litehtml::el_image>},
        {"table", &makeCapped<litehtml::el_table>},
        {"td", &makeCapped<litehtml::el_td>},
        {"th", &makeCapped<litehtml::el_td>},
        {"link", &makeCapped<litehtml::el_link>},
        {"title", &makeCapped<litehtml::el_title>},
        {"a", &makeCapped<litehtml::el_anchor>},
        {"tr", &makeCapped<litehtml::el_tr>},
        {"base", &makeCapped<litehtml::el_base>},
        {"body", &makeCapped<litehtml::el_body>},
        {"div", &makeCapped<ListItem<litehtml::el_div>>},
        {"font", &makeCapped<litehtml::el_font>},
        {"li", &makeCapped<ListItem<litehtml::html_tag>>},
        {"q", &makeCapped<QuoteElement>},
        {"style", nullptr},
        {"script", nullptr},
    };
    const auto it = kClasses.find(tag);
    // Any tag not listed, a custom one included, gets the generic element, which can still be
    // shown as a list item.
    if (it == kClasses.end()) return makeCapped<ListItem<litehtml::html_tag>>(doc);
    // For style and script this returns nullptr, not the generic element.
    return it->second ? it->second(doc) : nullptr;
}

}  // namespace kest::web
