/*
 * Builds what a form submits. formEncoding picks the encoding. formEntries walks the controls into
 * a name/value entry list. formRequest turns that list into a GET query or a POST body of the
 * chosen encoding type. The helpers turn every line break into CR LF and encode from UTF-8 before
 * escaping or joining.
 */
#include "platform/ui/web/form_data.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/text_util.h"
#include "platform/ui/web/page_encoding.h"

namespace kest::web {

namespace {

// `text` with every line break (CR LF, a lone CR, a lone LF) as CR LF.
std::string crlf(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            // A CR followed by LF is one break, so the LF is skipped: "a\r\nb" stays "a\r\nb"
            // rather than "a\r\n\r\nb".
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string urlEncoded(const std::vector<FormEntry>& entries, std::string_view encoding) {
    std::vector<std::string> pairs;
    for (const FormEntry& e : entries)
        pairs.push_back(formEscape(encodeFromUtf8(crlf(e.name), encoding)) + "=" +
                        formEscape(encodeFromUtf8(crlf(e.value), encoding)));
    return join(pairs, "&");
}

std::string plainText(const std::vector<FormEntry>& entries, std::string_view encoding) {
    std::string text;
    // The whole text is encoded once and nothing is escaped, giving one "name=value" line per
    // entry, each ending in CR LF.
    for (const FormEntry& e : entries) text += crlf(e.name) + "=" + crlf(e.value) + "\r\n";
    return encodeFromUtf8(text, encoding);
}

// Without a '#', find gives npos and substr keeps the whole URL.
std::string withoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

}  // namespace

std::string formEncoding(const HtmlForm& form, std::string_view pageEncoding) {
    if (!form.acceptCharset) return std::string(pageEncoding);
    // Its labels are separated by ASCII white space.
    std::string labels = *form.acceptCharset;
    // Tab, LF, FF and CR become spaces so that one split on " " separates the labels.
    for (char& c : labels)
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r') c = ' ';
    for (const std::string& label : split(labels, " "))
        if (const std::string name = encodingName(label); !name.empty()) return name;
    return "UTF-8";
}

std::vector<FormEntry> formEntries(const std::vector<HtmlControl>& controls, int form, int submitter, Point at,
                                   std::string_view encoding, const std::function<ControlState(std::size_t)>& stateOf) {
    using Kind = HtmlControl::Kind;
    std::vector<FormEntry> entries;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const HtmlControl& c = controls[i];
        // A submitter of -1 matches no index, so with no submitter every button is skipped.
        const bool submits = static_cast<int>(i) == submitter;
        if (c.form != form || c.disabled) continue;
        if ((c.kind == Kind::Submit || c.kind == Kind::Image || c.kind == Kind::Button || c.kind == Kind::Reset) &&
            !submits)
            continue;
        if (c.kind == Kind::Image) {
            // An unnamed image button sends plain "x" and "y". A click at (12.7, -3.2) sends x=12
            // and y=0, since negatives clamp to zero.
            const std::string prefix = c.name.empty() ? "" : c.name + ".";
            entries.push_back({prefix + "x", std::to_string(static_cast<int>(std::max(0.0, std::floor(at.x))))});
            entries.push_back({prefix + "y", std::to_string(static_cast<int>(std::max(0.0, std::floor(at.y))))});
            continue;
        }
        if (c.name.empty()) continue;
        // stateOf is called only for named, enabled controls of this form that are not skipped
        // buttons.
        const ControlState state = stateOf(i);
        switch (c.kind) {
            case Kind::Text:
            case Kind::Password:
            case Kind::TextArea: entries.push_back({c.name, state.text}); break;
            case Kind::Hidden:
                // The name is compared case-insensitively, so "_Charset_" also sends the encoding
                // instead of its value.
                entries.push_back({c.name, toLower(c.name) == "_charset_" ? std::string(encoding) : c.value});
                break;
            case Kind::Checkbox:
            case Kind::Radio:
                if (state.checked) entries.push_back({c.name, c.value});
                break;
            case Kind::Select:
                // Stops at the shorter of options and chosen. Each chosen option adds its own
                // entry under the same name.
                for (std::size_t k = 0; k < c.options.size() && k < state.chosen.size(); ++k)
                    if (state.chosen[k] && !c.options[k].disabled) entries.push_back({c.name, c.options[k].value});
                break;
            case Kind::Submit: entries.push_back({c.name, c.value}); break;
            // Image never gets here, because of the continue above. Button and Reset get here only
            // as the submitter and add nothing.
            case Kind::Image:
            case Kind::Button:
            case Kind::Reset: break;
        }
    }
    return entries;
}

HttpRequest formRequest(const HtmlForm& form, const HtmlControl* submitter, const std::vector<FormEntry>& entries,
                        std::string_view encoding) {
    auto chosen = [&](const std::optional<std::string> HtmlControl::*own, const std::string& forms) {
        // Uses the submitter's own attribute when it has one, otherwise the form's. The member
        // pointer picks which attribute.
        return submitter && submitter->*own ? *(submitter->*own) : forms;
    };
    const std::string action = withoutFragment(chosen(&HtmlControl::formAction, form.action));
    const std::string method = chosen(&HtmlControl::formMethod, form.method);
    const std::string enctype = chosen(&HtmlControl::formEnctype, form.enctype);
    HttpRequest request;
    // Any method other than exactly "POST" goes as GET. The action's query is replaced: "/s?q=1"
    // with entry a=2 becomes "/s?a=2".
    if (method != "POST") {
        request.url = action.substr(0, action.find('?')) + "?" + urlEncoded(entries, encoding);
        return request;
    }
    if (enctype == kMultipartForm) {
        HttpFields fields;
        for (const FormEntry& e : entries)
            fields.emplace_back(encodeFromUtf8(crlf(e.name), encoding), encodeFromUtf8(crlf(e.value), encoding));
        return HttpRequest::postMultipart(action, fields, {});
    }
    request.method = "POST";
    request.url = action;
    // Any enctype other than multipart or plain text is sent urlencoded.
    const bool plain = enctype == kPlainTextForm;
    request.body = plain ? plainText(entries, encoding) : urlEncoded(entries, encoding);
    request.headers.emplace_back("Content-Type", plain ? kPlainTextForm : kUrlEncodedForm);
    return request;
}

}  // namespace kest::web
