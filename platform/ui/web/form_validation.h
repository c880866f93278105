#pragma once
// The check a browser makes of a form before it sends it (the HTML
// standard's interactive validation), for `required`: a text field or text
// area left empty, an unticked check box, a radio button group with none
// chosen, a select on its empty placeholder option. A disabled control, a
// readonly field and a control of a type that takes no `required` (range,
// colour, buttons) are not checked; neither is a form marked `novalidate`
// or one sent by a button marked `formnovalidate`. Any thread; no state.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/web/form_data.h"
#include "platform/ui/web/html_document.h"

namespace kest::web {

// The control that stops its form, and what a browser says of it (in the
// page's language, Chinese).
struct ValidationFailure {
    std::size_t control = 0;  // index into the page's controls
    std::string message;
};

// The first control of form `form` (in document order) that keeps it from
// being sent by `submitter` (-1: none), or nullopt when it may be sent.
// `valueOf` gives a control's state by its index.
std::optional<ValidationFailure> firstInvalidControl(const std::vector<HtmlForm>& forms,
                                                     const std::vector<HtmlControl>& controls, int form, int submitter,
                                                     const std::function<ControlState(std::size_t)>& valueOf);

}  // namespace kest::web
