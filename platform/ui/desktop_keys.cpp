#include "platform/ui/desktop_keys.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/animation.h"
#include "platform/ui/control.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"

namespace kest {

namespace {

// The key a marked control answers.
enum class MarkedKey { Escape, Return };

struct KeyMark {
    std::weak_ptr<View> control;
    MarkedKey key;
    std::function<bool(const View&)> active;  // null: always
};

std::vector<KeyMark>& markedControls() {
    static std::vector<KeyMark> marks;
    return marks;
}

void mark(const std::shared_ptr<View>& control, MarkedKey key, std::function<bool(const View&)> active) {
    auto& marks = markedControls();
    std::erase_if(marks, [](const KeyMark& m) { return m.control.expired(); });
    if (!control) return;
    for (KeyMark& m : marks) {
        if (m.key != key || m.control.lock() != control) continue;
        m.active = std::move(active);
        return;
    }
    marks.push_back(KeyMark{control, key, std::move(active)});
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

// Where a tap on `v` goes: the middle of its part inside the window (a
// view partly off the window, as the page slid aside for the side menu, is
// tapped on the part that shows).
Rect tapArea(Window& window, View& v) { return v.convertRectTo(v.bounds(), nullptr).intersection(window.bounds()); }

// A tap at the middle of `v` reaches it (nothing covers it).
bool reachable(Window& window, View& v) {
    const Rect r = tapArea(window, v);
    if (r.size.width <= 0 || r.size.height <= 0) return false;
    return isWithin(window.viewAt(r.center()), v);
}

const KeyMark* markOf(const View& v, MarkedKey key) {
    for (const KeyMark& m : markedControls())
        if (m.key == key && m.control.lock().get() == &v) return &m;
    return nullptr;
}

// Marked for `key`, and the mark counts now.
bool isActiveMark(const View& v, MarkedKey key) {
    const KeyMark* m = markOf(v, key);
    return m && (!m->active || m->active(v));
}

// The topmost alert or sheet (one still fading in counts: it takes the
// touches already); nullptr without one.
ModalButtonPanel* topmostPanel(Window& window) {
    std::vector<View*> panels;
    collect(
        window, [](View& v) { return dynamic_cast<ModalButtonPanel*>(&v) != nullptr; }, panels);
    return panels.empty() ? nullptr : static_cast<ModalButtonPanel*>(panels.back());
}

// The panel's cancel button, or the only button of a one-button alert;
// nullptr without one.
Button* panelCancel(ModalButtonPanel& panel) {
    int cancel = -1;
    if (auto* alert = dynamic_cast<AlertView*>(&panel)) {
        cancel = alert->cancelButtonIndex();
        if (cancel < 0 && alert->numberOfButtons() == 1) cancel = 0;
    } else if (auto* sheet = dynamic_cast<ActionSheet*>(&panel)) {
        cancel = sheet->cancelButtonIndex();
    }
    return cancel >= 0 ? panel.button(cancel) : nullptr;
}

// The button Return presses on a panel: its one button that is not its
// cancel button (never a sheet's destructive button), or the only button of
// a one-button alert; nullptr when the panel has no such single default.
Button* panelDefault(ModalButtonPanel& panel) {
    int cancel = -1;
    int destructive = -1;
    if (auto* alert = dynamic_cast<AlertView*>(&panel)) {
        cancel = alert->cancelButtonIndex();
        if (alert->numberOfButtons() == 1) return panel.button(0);
    } else if (auto* sheet = dynamic_cast<ActionSheet*>(&panel)) {
        cancel = sheet->cancelButtonIndex();
        destructive = sheet->destructiveButtonIndex();
    }
    int choice = -1;
    for (int i = 0; i < panel.numberOfButtons(); ++i) {
        if (i == cancel) continue;
        if (choice >= 0) return nullptr;  // several choices: none is the default
        choice = i;
    }
    return choice >= 0 && choice != destructive ? panel.button(choice) : nullptr;
}

// Taps the topmost usable view under `root` marked for `key`.
bool pressMarked(Window& window, View& root, MarkedKey key) {
    std::vector<View*> marked;
    collect(
        root, [key](View& v) { return isActiveMark(v, key); }, marked);
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) {
        auto* control = dynamic_cast<Control*>(*it);
        if (control && !control->isEnabled()) continue;
        if (!(*it)->isVisibleOnScreen() || !reachable(window, **it)) continue;
        window.tap(tapArea(window, **it).center());
        return true;
    }
    return false;
}

// Hides the delete button of the topmost table under `root` whose row shows
// one that a tap could reach, as a tap on the row would; false when none.
bool hideRowDeleteButton(Window& window, View& root) {
    std::vector<View*> tables;
    collect(
        root, [](View& v) { return dynamic_cast<TableView*>(&v) != nullptr; }, tables);
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
        auto* table = static_cast<TableView*>(*it);
        const std::optional<IndexPath> row = table->rowShowingDeleteConfirmation();
        const std::shared_ptr<TableViewCell> cell = row ? table->cellForRow(*row) : nullptr;
        Button* button = cell ? cell->deleteConfirmationButton() : nullptr;
        if (!button || !button->isVisibleOnScreen() || !reachable(window, *button)) continue;
        table->hideDeleteConfirmation();
        return true;
    }
    return false;
}

// Escape within `root` (the window, or a panel without a cancel button).
bool goBack(Window& window, View& root) {
    return hideRowDeleteButton(window, root) || pressMarked(window, root, MarkedKey::Escape);
}

}  // namespace

void DesktopKeys::markBackControl(const std::shared_ptr<View>& control, std::function<bool(const View&)> active) {
    mark(control, MarkedKey::Escape, std::move(active));
}

void DesktopKeys::markDefaultControl(const std::shared_ptr<View>& control) {
    mark(control, MarkedKey::Return, nullptr);
}

bool DesktopKeys::whileSelected(const View& view) {
    const auto* control = dynamic_cast<const Control*>(&view);
    return control && control->isSelected();
}

bool DesktopKeys::focusNextTextInput(Window& window) {
    Animation::finishTransitions();
    window.layoutTree();
    std::vector<View*> inputs;
    collect(
        window, [](View& v) { return v.canBecomeFirstResponder() && v.isUserInteractionEnabled(); }, inputs);
    std::erase_if(inputs, [&](View* v) { return !v->isVisibleOnScreen() || !reachable(window, *v); });
    if (inputs.empty()) return false;
    View* focused = View::currentFirstResponder();
    auto at = std::find(inputs.begin(), inputs.end(), focused);
    View* next = at == inputs.end() || std::next(at) == inputs.end() ? inputs.front() : *std::next(at);
    if (next != focused && !next->becomeFirstResponder()) return false;
    // A one-line field reached by Tab offers its text for replacing.
    if (auto* field = dynamic_cast<TextField*>(next)) field->selectAll();
    return true;
}

bool DesktopKeys::escape(Window& window) {
    Animation::finishTransitions();
    window.layoutTree();
    if (ModalButtonPanel* panel = topmostPanel(window)) {
        if (Button* cancel = panelCancel(*panel)) {
            cancel->sendActionsForControlEvents(ControlEvent::TouchUpInside);
            return true;
        }
        // A panel without a way out keeps the keys away from the screen.
        return goBack(window, *panel);
    }
    return goBack(window, window);
}

bool DesktopKeys::pressReturn(Window& window) {
    Animation::finishTransitions();
    window.layoutTree();
    // An alert or sheet is modal: Return never reaches a field beneath it.
    if (ModalButtonPanel* panel = topmostPanel(window)) {
        Button* choice = panelDefault(*panel);
        if (!choice) return false;
        choice->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        return true;
    }
    // A marked view a tap can reach (a tip over the window) goes before the
    // focused field: it lies over it.
    return pressMarked(window, window, MarkedKey::Return) || window.pressReturn();
}

}  // namespace kest
