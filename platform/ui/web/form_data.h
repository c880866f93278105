#pragma once
// What a form sends, as the HTML standard builds it: the entry list of a
// form's controls, and the request that carries it, encoded as the form or
// its submit button asks (application/x-www-form-urlencoded,
// multipart/form-data or text/plain) in the form's encoding. Names and
// values are UTF-8 until they are encoded; a character the encoding lacks
// goes as a decimal character reference ("&#128512;"). Included only by the
// web view's sources. Pure functions.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/http_client.h"
#include "platform/ui/geometry.h"
#include "platform/ui/web/html_document.h"

namespace kest::web {

// One entry of a form's entry list.
struct FormEntry {
    std::string name;
    std::string value;
};

// What the user made of a control: the text of a field or text area, a
// check box or radio button's state, each option of a select chosen or not.
struct ControlState {
    std::string text;
    bool checked = false;
    std::vector<bool> chosen;
};

// The encoding form `form` is sent in, by its Encoding standard name
// ("UTF-8", "GBK", "gb18030", "Big5"): the first label of its
// accept-charset that names one of those, UTF-8 where it names none of
// them, and the page's (`pageEncoding`) where it has no accept-charset.
std::string formEncoding(const HtmlForm& form, std::string_view pageEncoding);

// The entry list of form `form` (an index into the page's forms), sent by
// `submitter` (an index into `controls`, -1 for none), as the HTML standard
// constructs it: each control the form owns, in document order, but
// disabled ones, buttons other than the submitter, unchecked check boxes and
// radio buttons, and controls without a name; each chosen option of a
// select that is not disabled; a hidden field named _charset_ sends
// `encoding`. An image button sends `at`, where it was clicked, as NAME.x
// and NAME.y in whole CSS pixels. `stateOf` gives the state of a control by
// its index.
std::vector<FormEntry> formEntries(const std::vector<HtmlControl>& controls, int form, int submitter, Point at,
                                   std::string_view encoding, const std::function<ControlState(std::size_t)>& stateOf);

// The request that sends `entries` for `form`, with the action, method
// and encoding type its submit button chooses (null: none) over the form's.
// Every line break in a name or value is sent as CR LF. GET puts the entries
// in the action's query, urlencoded whatever the encoding type; POST sends
// them in the body, with its Content-Type. A multipart body's boundary
// occurs in no name or value.
HttpRequest formRequest(const HtmlForm& form, const HtmlControl* submitter, const std::vector<FormEntry>& entries,
                        std::string_view encoding);

}  // namespace kest::web
