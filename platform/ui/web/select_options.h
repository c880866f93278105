#pragma once
// The options of a <select>, read from the page as a browser lists them.
// Included only by the web view's sources. Main thread only, as the
// document is.

#include <litehtml.h>

#include <string>
#include <vector>

#include "platform/ui/web/html_document.h"

namespace kest::web {

// A select's list of options, in document order: its <option> children and
// the <option> children of its <optgroup> children (other elements and what
// they hold are not options). `children` are the select's children.
std::vector<litehtml::element::ptr> optionElements(const std::vector<litehtml::element::ptr>& children);

// An option's text: the text it holds with ASCII white space stripped from
// its ends and each run of it inside made one space.
std::string optionText(const litehtml::element::ptr& option);

// The select's options as the page leaves them. An option is disabled by its
// own `disabled` or its <optgroup>'s. The chosen ones: those marked
// `selected` in a select with `multiple`; else the last one marked, or,
// where none is and the select shows one option at a time (`size` of 1 or
// none), the first that is not disabled.
std::vector<HtmlOption> selectOptions(const std::vector<litehtml::element::ptr>& children, bool multiple, int size);

}  // namespace kest::web
