#include "platform/ui/web/form_validation.h"

#include <string_view>

namespace kest::web {

namespace {

using Kind = HtmlControl::Kind;

// Whether `required` applies to the control: the input types the HTML
// standard gives it, text areas and selects, where neither disabled nor
// readonly bars the control from the check.
bool checked(const HtmlControl& c) {
    if (!c.required || c.disabled) return false;
    switch (c.kind) {
        case Kind::Text: return c.type != "range" && c.type != "color" && !c.readOnly;
        case Kind::Password:
        case Kind::TextArea: return !c.readOnly;
        case Kind::Checkbox:
        case Kind::Radio:
        case Kind::Select: return true;
        default: return false;
    }
}

// Whether a required member of the radio button group of control `k` (one
// name, one form) asks for a choice that no member has.
bool groupUnchosen(const std::vector<HtmlControl>& controls, std::size_t k,
                   const std::function<ControlState(std::size_t)>& valueOf) {
    const HtmlControl& radio = controls[k];
    if (radio.name.empty()) return !valueOf(k).checked;
    for (std::size_t j = 0; j < controls.size(); ++j) {
        const HtmlControl& c = controls[j];
        if (c.kind == Kind::Radio && c.form == radio.form && c.name == radio.name && valueOf(j).checked) return false;
    }
    return true;
}

}  // namespace

std::optional<ValidationFailure> firstInvalidControl(const std::vector<HtmlForm>& forms,
                                                     const std::vector<HtmlControl>& controls, int form, int submitter,
                                                     const std::function<ControlState(std::size_t)>& valueOf) {
    if (form < 0 || std::size_t(form) >= forms.size() || forms[std::size_t(form)].noValidate) return std::nullopt;
    if (submitter >= 0 && std::size_t(submitter) < controls.size() && controls[std::size_t(submitter)].formNoValidate)
        return std::nullopt;
    // A required radio button makes its whole group required.
    std::vector<bool> requiredGroup(controls.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const HtmlControl& c = controls[i];
        if (c.kind != Kind::Radio || !c.required || c.form != form) continue;
        for (std::size_t j = 0; j < controls.size(); ++j)
            requiredGroup[j] = requiredGroup[j] || j == i ||
                               (!c.name.empty() && controls[j].kind == Kind::Radio && controls[j].form == form &&
                                controls[j].name == c.name);
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const HtmlControl& c = controls[i];
        if (c.form != form || c.disabled) continue;
        if (c.kind == Kind::Radio) {
            if (requiredGroup[i] && groupUnchosen(controls, i, valueOf))
                return ValidationFailure{i, "请选择其中一个选项。"};
            continue;
        }
        if (!checked(c)) continue;
        const ControlState value = valueOf(i);
        switch (c.kind) {
            case Kind::Checkbox:
                if (!value.checked) return ValidationFailure{i, "如果您要继续，请勾选此框。"};
                break;
            case Kind::Select: {
                // The first option, empty-valued, stands for no choice (the
                // standard's placeholder label option).
                bool chosen = false;
                for (std::size_t k = 0; k < c.options.size() && k < value.chosen.size(); ++k)
                    chosen = chosen || (value.chosen[k] && !(k == 0 && c.options[k].value.empty()));
                if (!chosen) return ValidationFailure{i, "请选择列表中的某一项。"};
                break;
            }
            default:
                if (value.text.empty()) return ValidationFailure{i, "请填写此字段。"};
                break;
        }
    }
    return std::nullopt;
}

}  // namespace kest::web
