/*
 * Turns each <style> element and each stylesheet <link> into a numbered source name that the
 * engine imports, and answers those names when the engine asks for them.
 * StyleElement::parse_attributes and linkReached both file their source through reached. On the
 * first request for a source name, importCss plans all filed sources once. It then answers each
 * source name with imports of numbered placement names, and each placement name with that
 * placement's text and base. The served flags make each name answer only once, and handed_ keeps
 * the served placements in order.
 */
#include "platform/ui/web/page_styles.h"

#include <litehtml.h>
#include <litehtml/el_link.h>
#include <litehtml/el_style.h>

#include <charconv>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/web/css_color.h"

namespace kest::web {

namespace {

// The names the engine is given to ask for: a source, and one placement.
constexpr std::string_view kSourceName = "kest-style-source:";
constexpr std::string_view kPlacementName = "kest-style-placement:";

// The number after `prefix` in `url`, if `url` is such a name.
std::optional<std::size_t> numberIn(std::string_view url, std::string_view prefix) {
    // Both the prefix and the digits up to the end must match: "kest-style-placement:12" gives 12,
    // but "kest-style-placement:" or "kest-style-placement:3x" gives none.
    if (url.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::size_t n = 0;
    const char* end = url.data() + url.size();
    const auto [at, error] = std::from_chars(url.data() + prefix.size(), end, n);
    if (error != std::errc() || at != end) return std::nullopt;
    return n;
}

// Whether `el` stands inside one of `tags`: content that is none of the
// page's HTML.
bool inside(const litehtml::element& el, std::initializer_list<std::string_view> tags) {
    for (auto p = el.parent(); p; p = p->parent()) {
        // Tags are compared in lower case, and the walk starts at the parent, so the element's own
        // tag never counts.
        const std::string tag = toLower(p->get_tagName());
        for (std::string_view t : tags)
            if (tag == t) return true;
    }
    return false;
}

// A media list as the engine's @import reads it: one that could end the
// rule early matches nothing, as an invalid list does in a browser.
std::string importedMedia(const std::string& media) {
    // Any of ';', '{' or '}' would break the generated @import line, so "screen;x" becomes "not
    // all".
    return media.find_first_of(";{}") == std::string::npos ? media : "not all";
}

// A <style> element that gathers its text children and files them, stripped of comments, as one
// source when its attributes are parsed.
class StyleElement : public litehtml::el_style {
public:
    StyleElement(const std::shared_ptr<litehtml::document>& doc, PageStyles& styles, const std::string& baseUrl)
        : el_style(doc), styles_(styles), baseUrl_(baseUrl) {}

    // The children are kept so that parse_attributes can read their text, and null ones are left
    // out.
    bool appendChild(const ptr& el) override {
        if (el) children_.push_back(el);
        return el_style::appendChild(el);
    }
    void parse_attributes() override {
        if (inside(*this, {"template"})) return;
        std::string text;
        for (const auto& el : children_) el->get_text(text);
        const char* media = get_attr("media");
        styles_.reached(StyleSource{{}, cssWithoutComments(text), baseUrl_, media ? media : ""}, get_document());
    }

private:
    PageStyles& styles_;
    // Refers to the PageStyles base reference, so a later <base href> is seen here as well.
    const std::string& baseUrl_;
    litehtml::elements_vector children_;
};

}  // namespace

PageStyles::PageStyles(StyleSheets sheets, const std::string& baseUrl) : sheets_(std::move(sheets)), baseUrl_(baseUrl) {
    // The loader drops comments as it reads a sheet; sheets from elsewhere
    // lose theirs here.
    for (auto& [url, sheet] : sheets_)
        if (sheet.text.find("/*") != std::string::npos) sheet.text = cssWithoutComments(sheet.text);
}

std::shared_ptr<litehtml::element> PageStyles::createStyleElement(const std::shared_ptr<litehtml::document>& doc) {
    return std::make_shared<StyleElement>(doc, *this, baseUrl_);
}

void PageStyles::linkReached(litehtml::element& link) {
    const char* rel = link.get_attr("rel");
    const char* href = link.get_attr("href");
    const char* media = link.get_attr("media");
    // The link is filed only when it has both rel and href and its rel names a style sheet.
    if (!rel || !href || !isStyleSheetRel(rel) || inside(link, {"svg", "math", "template"})) return;
    std::string url = styleSheetAddress(href, baseUrl_);
    if (url.empty()) return;
    reached(StyleSource{std::move(url), {}, {}, media ? media : ""}, link.get_document());
}

void PageStyles::reached(StyleSource source, const std::shared_ptr<litehtml::document>& doc) {
    // Once the plan is made it is fixed, so a source reached afterwards is dropped and gets no
    // import.
    if (!doc || planned_) return;
    // The number is the source's index before it is pushed, so the first source imports
    // "kest-style-source:0".
    const std::string name = "@import url(" + std::string(kSourceName) + std::to_string(sources_.size()) + ");";
    sources_.push_back(std::move(source));
    doc->add_stylesheet(name.c_str(), nullptr, nullptr);
}

void PageStyles::importCss(std::string& text, const std::string& url, std::string& baseUrl) {
    // Cleared first, so any address that is not one of ours comes back empty.
    text.clear();
    if (const auto source = numberIn(url, kSourceName)) {
        if (!planned_) {
            planned_ = true;
            plan_ = planStyles(sources_, sheets_);
            sourceServed_.assign(sources_.size(), false);
            // This flattens plan_.bySource into numbered placements. For example, sources with 2,
            // 0 and 3 placements give firstPlacement_ 0, 2, 2 and placements 0 to 4. It holds
            // pointers into plan_, which is never planned again. Indexing by source number relies
            // on bySource holding one list per source.
            for (const auto& placed : plan_.bySource) {
                firstPlacement_.push_back(placements_.size());
                for (const StylePlacement& p : placed) placements_.push_back(&p);
            }
            placementServed_.assign(placements_.size(), false);
            if (plan_.overBudget)
                Log::info("web page: style rules past %zu bytes or %zu selectors left out", kMaxStyleBytes,
                          kMaxStyleRules);
        }
        // An out-of-range number, or a source asked for a second time, gets empty text.
        if (*source >= sources_.size() || sourceServed_[*source]) return;
        sourceServed_[*source] = true;
        const std::size_t first = firstPlacement_[*source];
        for (std::size_t i = 0; i < plan_.bySource[*source].size(); ++i) {
            const StylePlacement& p = plan_.bySource[*source][i];
            // The placement's number is first + i, which is its index in placements_.
            text += "@import url(" + std::string(kPlacementName) + std::to_string(first + i) + ")";
            if (!p.media.empty()) text += " " + importedMedia(p.media);
            text += ";\n";
        }
        baseUrl.clear();
        return;
    }
    if (const auto placement = numberIn(url, kPlacementName)) {
        if (*placement >= placements_.size() || placementServed_[*placement]) return;
        placementServed_[*placement] = true;
        const StylePlacement& p = *placements_[*placement];
        // The placement's base becomes the import's base, so relative addresses in its text
        // resolve against its own sheet.
        text = usableStyleSheet(p.text);
        baseUrl = p.base;
        handed_.push_back(*placement);
    }
    // Any other address is one the page imports itself: the plan placed it.
}

// The usable text is computed again on each call rather than stored.
std::vector<PageStyles::Handed> PageStyles::handed() const {
    std::vector<Handed> all;
    for (std::size_t i : handed_) {
        const StylePlacement& p = *placements_[i];
        all.push_back(Handed{p.base, p.media, usableStyleSheet(p.text)});
    }
    return all;
}

}  // namespace kest::web
