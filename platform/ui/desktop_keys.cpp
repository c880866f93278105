#include "platform/ui/desktop_keys.h"

#include <algorithm>
#include <vector>

#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/control.h"
#include "platform/ui/window.h"

namespace kest {

namespace {

std::vector<std::weak_ptr<View>>& backControls() {
    static std::vector<std::weak_ptr<View>> controls;
    return controls;
}

// Every view under `root` that `keep` accepts, in drawing order (the last
// drawn is on top).
template <typename Keep>
void collect(View& root, const Keep& keep, std::vector<View*>& out) {
    if (root.isHidden()) return;
    if (keep(root)) out.push_back(&root);
    for (const auto& sub : root.subviews()) collect(*sub, keep, out);
}

bool isWithin(const View* v, const View& ancestor) {
    for (; v; v = v->superview())
        if (v == &ancestor) return true;
    return false;
}

// A tap at the middle of `v` reaches it (nothing covers it).
bool reachable(Window& window, View& v) {
    const Rect r = v.convertRectTo(v.bounds(), nullptr);
    if (r.size.width <= 0 || r.size.height <= 0) return false;
    return isWithin(window.viewAt(r.center()), v);
}

bool isMarked(const View& v) {
    const auto& marks = backControls();
    return std::any_of(marks.begin(), marks.end(), [&](const std::weak_ptr<View>& m) {
        auto p = m.lock();
        return p.get() == &v;
    });
}

// The cancel button of the topmost alert or sheet (one still fading in
// counts: it takes the touches already), or the only button of a one-button
// alert; nullptr without one. `panelUp` tells whether a panel is up at all.
Button* topmostPanelCancel(Window& window, bool& panelUp) {
    std::vector<View*> panels;
    collect(
        window, [](View& v) { return dynamic_cast<ModalButtonPanel*>(&v) != nullptr; }, panels);
    panelUp = !panels.empty();
    if (!panelUp) return nullptr;
    auto* panel = static_cast<ModalButtonPanel*>(panels.back());
    int cancel = -1;
    if (auto* alert = dynamic_cast<AlertView*>(panel)) {
        cancel = alert->cancelButtonIndex();
        if (cancel < 0 && alert->numberOfButtons() == 1) cancel = 0;
    } else if (auto* sheet = dynamic_cast<ActionSheet*>(panel)) {
        cancel = sheet->cancelButtonIndex();
    }
    return cancel >= 0 ? panel->button(cancel) : nullptr;
}

}  // namespace

void DesktopKeys::markBackControl(const std::shared_ptr<View>& control) {
    auto& marks = backControls();
    std::erase_if(marks, [](const std::weak_ptr<View>& m) { return m.expired(); });
    if (control && !isMarked(*control)) marks.push_back(control);
}

bool DesktopKeys::focusNextTextInput(Window& window) {
    std::vector<View*> inputs;
    collect(
        window, [](View& v) { return v.canBecomeFirstResponder() && v.isUserInteractionEnabled(); }, inputs);
    std::erase_if(inputs, [&](View* v) { return !v->isVisibleOnScreen() || !reachable(window, *v); });
    if (inputs.empty()) return false;
    View* focused = View::currentFirstResponder();
    auto at = std::find(inputs.begin(), inputs.end(), focused);
    View* next = at == inputs.end() || std::next(at) == inputs.end() ? inputs.front() : *std::next(at);
    if (next == focused) return true;
    return next->becomeFirstResponder();
}

bool DesktopKeys::escape(Window& window) {
    window.layoutTree();
    bool panelUp = false;
    if (Button* cancel = topmostPanelCancel(window, panelUp)) {
        cancel->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        return true;
    }
    if (panelUp) return false;  // a panel without a way out keeps the keys away from the screen
    std::vector<View*> backs;
    collect(
        window, [](View& v) { return isMarked(v); }, backs);
    for (auto it = backs.rbegin(); it != backs.rend(); ++it) {
        auto* control = dynamic_cast<Control*>(*it);
        if (control && !control->isEnabled()) continue;
        if (!(*it)->isVisibleOnScreen() || !reachable(window, **it)) continue;
        window.tap((*it)->convertRectTo((*it)->bounds(), nullptr).center());
        return true;
    }
    return false;
}

}  // namespace kest
