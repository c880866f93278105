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

// Tab's way through the window: the text inputs a tap could reach, in
// drawing order, as gathering every input of the window and testing each
// would give them. The walk stays out of what View::hitTest never enters (a
// hidden, transparent or untouchable view and all it holds) and, while only
// translations lie between a view and the window, out of a view whose
// bounds lie wholly off the window: no view a tap reaches lies in either.
// So a Tab on a long scrolled form tests the fields about the screen, not
// every field of the window.
class TabWalk {
public:
    explicit TabWalk(Window& window) : window_(window) {}

    // Whether Tab stops at `v`.
    bool takesTab(View& v) const {
        return v.canBecomeFirstResponder() && v.isUserInteractionEnabled() && v.isVisibleOnScreen() &&
               v.isDescendantOf(&window_) && reachable(window_, v);
    }

    // The first stop in the window; nullptr without one.
    View* first() const { return firstWithin(window_, Placement{true, {}}); }

    // The first stop after `from`, itself a stop; nullptr without one.
    View* after(View& from) const {
        std::vector<View*> chain;  // `from`, its superview, ..., the window
        for (View* v = &from; v; v = v->superview()) chain.push_back(v);
        std::vector<Placement> placed(chain.size());
        placed.back() = Placement{true, {}};
        for (std::size_t i = chain.size() - 1; i-- > 0;) placed[i] = placementOf(*chain[i], placed[i + 1]);
        if (View* next = firstAmong(from, 0, placed[0])) return next;
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            const auto& siblings = chain[i + 1]->subviews();
            const auto at = std::find_if(siblings.begin(), siblings.end(),
                                         [&](const ViewPtr& sibling) { return sibling.get() == chain[i]; });
            const std::size_t later = std::size_t(at - siblings.begin()) + 1;
            if (View* next = firstAmong(*chain[i + 1], later, placed[i + 1])) return next;
        }
        return nullptr;
    }

private:
    // Where a view's bounds coordinates lie in the window's: a point of the
    // view plus `shift`, while `known` (only translations above it).
    struct Placement {
        bool known = false;
        Point shift;
    };

    static Placement placementOf(const View& v, Placement super) {
        if (!super.known || !v.transform().isIdentity()) return {};
        return Placement{true, super.shift + v.frame().origin - v.bounds().origin};
    }

    // Whether a tap could reach `v` or a view in it, as far as the walk
    // can tell without a hit test.
    bool mayHoldStop(const View& v, Placement placed) const {
        if (v.isHidden() || v.alpha() <= 0.01 || !v.isUserInteractionEnabled()) return false;
        if (!placed.known) return true;
        // A point's conversion rounds; a point of slack covers it.
        constexpr double kSlack = 1;
        const Rect b = v.bounds(), w = window_.bounds();
        const double left = b.minX() + placed.shift.x, top = b.minY() + placed.shift.y;
        const bool off = left + b.width() + kSlack < w.minX() || left - kSlack > w.maxX() ||
                         top + b.height() + kSlack < w.minY() || top - kSlack > w.maxY();
        return !off;
    }

    View* firstWithin(View& root, Placement placed) const {
        if (!mayHoldStop(root, placed)) return nullptr;
        if (takesTab(root)) return &root;
        return firstAmong(root, 0, placed);
    }

    // The first stop within the subviews of `v` from the `from`th on.
    View* firstAmong(View& v, std::size_t from, Placement placed) const {
        const auto& subviews = v.subviews();
        for (std::size_t i = from; i < subviews.size(); ++i) {
            View& sub = *subviews[i];
            if (View* stop = firstWithin(sub, placementOf(sub, placed))) return stop;
        }
        return nullptr;
    }

    Window& window_;
};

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
    const TabWalk walk(window);
    View* focused = View::currentFirstResponder();
    View* next = focused && walk.takesTab(*focused) ? walk.after(*focused) : nullptr;
    if (!next) next = walk.first();
    if (!next) return false;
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
