/*
 * Builds the page's forms in one pre-order walk of the parsed tree and answers which form owns a
 * control. gather() records the first element of each id and, for each form element, its resolved
 * action, method, enctype, accept-charset and novalidate, keyed by element pointer. ownerOf() uses
 * both maps: a form attribute goes through the id map, otherwise the ancestors are searched.
 */
#include "platform/ui/web/page_forms.h"

#include <utility>

#include "platform/foundation/text_util.h"
#include "platform/ui/web/font_capped.h"

namespace kest::web {

namespace {

// A method attribute's state: "POST" for post (any case), "GET" for any
// other value, as a browser reads an invalid one.
std::string methodOf(const char* attribute) { return lowerCase(attribute) == "post" ? "POST" : "GET"; }

// An enctype attribute's state: one of the three encoding types, urlencoded
// for any other value.
std::string enctypeOf(const char* attribute) {
    const std::string type = lowerCase(attribute);
    return type == kMultipartForm || type == kPlainTextForm ? type : kUrlEncodedForm;
}

}  // namespace

PageForms::PageForms(const litehtml::element::ptr& root, const Resolve& resolve, std::string pageUrl)
    : resolve_(resolve), pageUrl_(std::move(pageUrl)) {
    if (root) gather(root);
}

void PageForms::gather(const litehtml::element::ptr& el) {
    // emplace leaves an existing key alone, so a later element with the same id never replaces the
    // first one.
    if (const char* id = el->get_attr("id")) firstOfId_.emplace(id, el.get());
    if (lowerCase(el->get_tagName()) == "form") {
        HtmlForm form;
        const char* action = el->get_attr("action");
        // A missing or empty action both give the page's own address; only a non-empty one goes
        // through resolve_.
        form.action = action && *action ? resolve_(action) : pageUrl_;
        form.method = methodOf(el->get_attr("method"));
        form.enctype = enctypeOf(el->get_attr("enctype"));
        if (const char* charsets = el->get_attr("accept-charset")) form.acceptCharset = charsets;
        form.noValidate = el->get_attr("novalidate") != nullptr;
        // The index is taken before push_back, so it equals the form's position in forms_.
        formIndex_.emplace(el.get(), int(forms_.size()));
        forms_.push_back(std::move(form));
    }
    for (int i = 0; i < int(el->get_children_count()); ++i) gather(el->get_child(i));
}

int PageForms::ownerOf(const litehtml::element::ptr& control) const {
    // Any form attribute, even an empty one, decides alone: an unknown id or a non-form element
    // gives -1 with no fallback to the ancestors.
    if (const char* id = control->get_attr("form")) {
        const auto named = firstOfId_.find(id);
        if (named == firstOfId_.end()) return -1;
        const auto form = formIndex_.find(named->second);
        return form == formIndex_.end() ? -1 : form->second;
    }
    // The walk starts at the parent and stops at the first match, so the nearest enclosing form
    // wins.
    for (auto p = control->parent(); p; p = p->parent())
        if (const auto form = formIndex_.find(p.get()); form != formIndex_.end()) return form->second;
    return -1;
}

void PageForms::readSubmitterChoices(const litehtml::element::ptr& control, HtmlControl& c) const {
    if (c.kind != HtmlControl::Kind::Submit && c.kind != HtmlControl::Kind::Image) return;
    if (const char* action = control->get_attr("formaction")) c.formAction = *action ? resolve_(action) : pageUrl_;
    if (const char* method = control->get_attr("formmethod")) c.formMethod = methodOf(method);
    if (const char* enctype = control->get_attr("formenctype")) c.formEnctype = enctypeOf(enctype);
    // Presence alone sets it, so any value, even "false", turns validation off.
    c.formNoValidate = control->get_attr("formnovalidate") != nullptr;
}

}  // namespace kest::web
