#pragma once
// The forms of a page and the form each control belongs to, read once the
// page is parsed, as the HTML standard finds a control's form owner and a
// form's submission settings. Included only by the web view's sources. Main
// thread only, as the document is.

#include <litehtml.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/web/html_document.h"

namespace kest::web {

class PageForms {
public:
    // An address of the page's (an action) made absolute against its base.
    using Resolve = std::function<std::string(const char*)>;

    // Reads every <form> under `root`, in document order. An action is
    // resolved with `resolve`; an empty or missing one is `pageUrl`, the
    // page's own address.
    PageForms(const litehtml::element::ptr& root, const Resolve& resolve, std::string pageUrl);

    // The forms, in document order: what HtmlControl::form indexes.
    const std::vector<HtmlForm>& forms() const { return forms_; }

    // The form `control` belongs to (an index into forms()): with a `form`
    // attribute, the form that the first element of that id is, and none
    // where it is no form; without one, the nearest form round it. -1 for
    // none.
    int ownerOf(const litehtml::element::ptr& control) const;

    // Reads what a submit button (`c.kind` Submit or Image) chooses over its
    // form's settings: formaction, formmethod, formenctype, formnovalidate.
    void readSubmitterChoices(const litehtml::element::ptr& control, HtmlControl& c) const;

private:
    void gather(const litehtml::element::ptr& el);

    Resolve resolve_;
    std::string pageUrl_;
    std::vector<HtmlForm> forms_;
    std::map<const litehtml::element*, int> formIndex_;
    std::map<std::string, const litehtml::element*> firstOfId_;
};

}  // namespace kest::web
