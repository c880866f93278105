/*
 * Turns the laid-out window into random driver steps. The helpers walk the view tree to collect
 * tappable views, visible alert or sheet panels and scrollable areas. Each one counts only when a
 * hit test at the centre of its visible rect reaches it. pick weighs the kinds of step by what was
 * found and draws one with the seeded generator; next may then add a short pause to make the step
 * quick. wayBack and strandedReason search in the same order (the alert or sheet first, then the
 * navigation controller on top), so a screen is reported stranded when wayBack returns nothing
 * where a way back is expected.
 */
#include "tests/explore/explorer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/modal_button_panel.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/side_menu_container.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/text_field.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "shell/app_delegate.h"
#include "shell/custom_navigation_controller.h"

namespace kest::explore {

namespace {

// The first text the view or a view inside it shows.
std::string firstText(const View& view) {
    // A hidden view yields nothing, and neither do its subviews, so a hidden label never names a
    // target. Its own text wins over any subview's. Subviews are searched depth first, in order: a
    // row whose first subview shows no text and whose second is a label gets the label's text.
    if (view.isHidden()) return {};
    std::string shown = view.visibleText();
    if (!shown.empty()) return shown;
    for (const auto& sub : view.subviews()) {
        shown = firstText(*sub);
        if (!shown.empty()) return shown;
    }
    return {};
}

// Only enabled tap recognizers count; a disabled one, or a recognizer of another kind, leaves a
// plain view untappable.
bool hasTapGesture(const View& view) {
    for (const auto& g : view.gestureRecognizers())
        if (g->isEnabled() && dynamic_cast<const TapGestureRecognizer*>(g.get())) return true;
    return false;
}

// The casts are checked in this order and the first match wins, so a view that casts to several of
// these types takes the earliest kind.
const char* kindOf(const View& view) {
    if (dynamic_cast<const TextField*>(&view)) return "field";
    if (dynamic_cast<const Button*>(&view)) return "button";
    if (dynamic_cast<const Control*>(&view)) return "control";
    if (dynamic_cast<const TableViewCell*>(&view)) return "row";
    if (dynamic_cast<const Toolbar*>(&view)) return "toolbar";
    return "view";
}

// Views with interaction turned off are never targets. A Control is decided by its enabled flag
// alone, even when a tap gesture is attached. Other views qualify as table cells, toolbars or
// through an enabled tap recognizer.
bool isTappable(const View& view) {
    if (!view.isUserInteractionEnabled()) return false;
    if (auto* control = dynamic_cast<const Control*>(&view)) return control->isEnabled();
    return dynamic_cast<const TableViewCell*>(&view) || dynamic_cast<const Toolbar*>(&view) || hasTapGesture(view);
}

// Where a tap on the view lands, when the tap reaches it (or a view inside it).
std::optional<Point> reachablePoint(Window& window, const View& view) {
    // Slivers under 2 points wide or high are rejected. Only the centre is tried: if the hit test
    // there finds a view that is not a descendant of this one, the view counts as unreachable even
    // when an edge of it shows.
    const Rect visible = HeadlessDriver::visibleRectInWindow(view);
    if (visible.isEmpty() || visible.size.width < 2 || visible.size.height < 2) return std::nullopt;
    const Point p = visible.center();
    View* hit = window.hitTest(p);
    if (!hit || !hit->isDescendantOf(&view)) return std::nullopt;
    return p;
}

void collectTargets(Window& window, View& view, std::vector<Target>& out) {
    // The walk stops at a hidden or nearly transparent view (alpha at most 0.01, its own or as
    // displayed), dropping its whole subtree. A tappable view is recorded before its subviews, so
    // a cell and a button inside it can both appear, parent first.
    if (view.isHidden() || view.displayAlpha() <= 0.01 || view.alpha() <= 0.01) return;
    if (isTappable(view)) {
        if (auto p = reachablePoint(window, view)) {
            std::string label = std::string(kindOf(view)) + " \"" + firstText(view) + "\"";
            out.push_back(Target{&view, *p, label});
        }
    }
    // Subviews may change while walking only through a tap; none happens here.
    for (const auto& sub : view.subviews()) collectTargets(window, *sub, out);
}

void collectPanels(View& view, std::vector<ModalButtonPanel*>& out) {
    // Hidden subtrees are skipped. Panels come out in tree order, so the last one found is the one
    // wayBack and strandedReason treat as shown last.
    if (view.isHidden()) return;
    if (auto* panel = dynamic_cast<ModalButtonPanel*>(&view); panel && panel->isVisible()) out.push_back(panel);
    for (const auto& sub : view.subviews()) collectPanels(*sub, out);
}

void collectScrollViews(Window& window, View& view, std::vector<std::pair<ScrollView*, Rect>>& out) {
    if (view.isHidden() || view.alpha() <= 0.01) return;
    if (auto* scroll = dynamic_cast<ScrollView*>(&view)) {
        const Rect visible = HeadlessDriver::visibleRectInWindow(view);
        // Only scroll views showing at least 40 by 40 points, whose centre a tap reaches, are
        // kept, along with their visible rect for the drag.
        if (visible.size.width >= 40 && visible.size.height >= 40 && reachablePoint(window, view))
            out.emplace_back(scroll, visible);
    }
    for (const auto& sub : view.subviews()) collectScrollViews(window, *sub, out);
}

// The navigation controller whose screen is on top: the one holding the
// view a tap on the middle of the bar reaches.
NavigationController* topNavigation(Window& window) {
    // Walks up from the view hit at that point to the first one whose view controller is a
    // navigation controller. Returns nothing when the hit test finds no view or no such ancestor
    // exists.
    for (View* v = window.hitTest(Point{160, 42}); v; v = v->superview())
        if (auto* nav = dynamic_cast<NavigationController*>(v->viewController())) return nav;
    return nullptr;
}

// The titles of a button that leaves a screen, a sheet or a picker
// wherever it stands (a search screen puts 取消 on the right of its bar).
bool isWayBackTitle(const std::string& title) {
    // Matches are exact; a title with extra spaces does not count.
    return title == "取消" || title == "返回" || title == "关闭" || title == "确定";
}

// A button of the bar a tap reaches, other than the invisible title area.
std::optional<Target> barButton(Window& window, NavigationController& nav) {
    auto* custom = dynamic_cast<CustomNavigationController*>(&nav);
    // The custom controller's back and left buttons are tried first, in that order. A plain
    // controller yields two nulls and goes straight to the search below.
    for (const auto& candidate : {custom ? custom->backButton() : nullptr, custom ? custom->leftButton() : nullptr}) {
        if (!candidate || !candidate->isEnabled()) continue;
        if (auto p = reachablePoint(window, *candidate)) return Target{candidate.get(), *p, "bar button"};
    }
    // A button on the left of the bar, or of a bar the screen draws itself
    // (a screen that hides the navigation bar puts its own back button at
    // the top left).
    std::vector<Target> targets;
    // Bar targets are collected before the screen's own. The first target passing either test
    // below is returned, so the bar's button wins.
    if (NavigationBar* bar = nav.navigationBar()) collectTargets(window, *bar, targets);
    if (ViewController* top = nav.topViewController(); top && top->isViewLoaded())
        collectTargets(window, *top->view(), targets);
    for (const Target& t : targets) {
        if (custom && t.view == custom->rootButton().get()) continue;
        const Rect r = HeadlessDriver::visibleRectInWindow(*t.view);
        // On a bar: the bottom edge lies no more than 6 points below the bar's bottom.
        const bool onABar = r.origin.y + r.size.height <= Window::kStatusBarHeight + NavigationBar::kHeight + 6;
        auto* button = dynamic_cast<Button*>(t.view);
        if (!button) continue;
        // A search screen puts its 取消 beside the search field, at the top,
        // and while it searches hides the bar (its cancel button, drawn as
        // an image, brings the bar back).
        const bool atTheTop = r.origin.y < Window::kStatusBarHeight + 2 * NavigationBar::kHeight;
        // The band reaches two bar heights below the status bar. A button in it is taken when it
        // has a way-back title, or, while the bar is hidden, whatever its title.
        if (atTheTop && (isWayBackTitle(button->currentTitle()) || nav.isNavigationBarHidden())) return t;
        // Otherwise only a bar button centred left of x 160 counts, so an action button on the
        // right is not taken as a way back.
        if (onABar && r.center().x < 160) return t;
    }
    return std::nullopt;
}

bool isFirstScreenOfTheDeck(AppDelegate& app, NavigationController& nav) {
    const auto& deck = app.deckViewController();
    // Without a deck no screen is a first screen, so every depth-one stack is then expected to
    // offer a way back. Both the centre and the left controller count as first screens.
    if (!deck) return false;
    return deck->centerController().get() == &nav || deck->leftController().get() == &nav;
}

}  // namespace

std::string pointText(Point p) {
    char text[64];
    // Rounds to tenths before %g prints: 12.46 becomes 124.6, rounds to 125 and prints "12.5";
    // 300.0 prints "300".
    std::snprintf(text, sizeof text, "%g %g", std::round(p.x * 10) / 10, std::round(p.y * 10) / 10);
    return text;
}

const std::vector<std::string>& Explorer::sampleTexts() {
    // The lambda runs once, on the first call, and the vector lives for the rest of the program,
    // so the returned reference stays valid.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t = {"人民",   "南湖村广场", "人民大街总站", "地铁1号线",   "路", "renmin", "rmdj",
                                      "nanhu",  "1",          "12",           "305",         "0",  "🚌😀",     "北京🚇站",
                                      "a'b\"c", "%s%n%d",     "  ",           "ＡＢＣ１２３"};
        std::string longText;
        // 120 copies of the five-character phrase give 600 characters, 1800 bytes in UTF-8. With
        // the 600 sevens below, these are the two very long texts.
        for (int i = 0; i < 120; ++i) longText += "很长的站名";
        t.push_back(longText);
        t.push_back(std::string(600, '7'));
        return t;
    }();
    return texts;
}

std::vector<Target> Explorer::tapTargets(Window& window) {
    // Layout comes first, so the frames read by the hit tests and by visibleRectInWindow are
    // current.
    window.layoutTree();
    std::vector<Target> targets;
    collectTargets(window, window, targets);
    return targets;
}

std::optional<Target> Explorer::wayBack(Window& window, AppDelegate& app) {
    window.layoutTree();
    std::vector<ModalButtonPanel*> panels;
    collectPanels(window, panels);
    // While any panel shows, only the panel is searched. Nothing on the navigation bar is offered,
    // even when nothing in the panel can be tapped.
    if (!panels.empty()) {
        ModalButtonPanel& panel = *panels.back();
        // Buttons are tried from the last index down: with three buttons, index 2 comes first.
        // Disabled or unreachable ones are passed over.
        for (int i = panel.numberOfButtons() - 1; i >= 0; --i) {
            Button* button = panel.button(i);
            if (!button || !button->isEnabled()) continue;
            if (auto p = reachablePoint(window, *button))
                return Target{button, *p, "panel button \"" + panel.buttonTitleAtIndex(i) + "\""};
        }
        // A picker sheet keeps its buttons on a toolbar of its own.
        std::vector<Target> inside;
        collectTargets(window, panel, inside);
        for (const Target& t : inside) {
            auto* button = dynamic_cast<Button*>(t.view);
            if (button && isWayBackTitle(button->currentTitle())) return t;
        }
        // A button over the whole window (a first-run tip that came after
        // the sheet) covers the panel: a tap on it goes first.
        if (Button* first = panel.numberOfButtons() > 0 ? panel.button(0) : nullptr) {
            const Point p = HeadlessDriver::visibleRectInWindow(*first).center();
            auto* cover = dynamic_cast<Button*>(window.hitTest(p));
            // Only a button outside the panel whose window-space rect contains the whole window
            // bounds counts. A smaller button over the panel's first button is not taken.
            if (cover && cover->isEnabled() && !cover->isDescendantOf(&panel) &&
                cover->convertRectTo(cover->bounds(), nullptr).contains(window.bounds()))
                return Target{cover, p, "button over the window"};
        }
        return std::nullopt;
    }
    NavigationController* nav = topNavigation(window);
    if (!nav) return std::nullopt;
    // A depth-one stack that is the deck's centre or left controller is a first screen with no way
    // back. A deeper stack, or a depth-one stack elsewhere, goes on to barButton.
    if (nav->viewControllers().size() <= 1 && isFirstScreenOfTheDeck(app, *nav)) return std::nullopt;
    return barButton(window, *nav);
}

std::optional<std::string> Explorer::strandedReason(Window& window, AppDelegate& app) {
    window.layoutTree();
    std::vector<ModalButtonPanel*> panels;
    collectPanels(window, panels);
    if (!panels.empty()) {
        // wayBack lays the window out and collects the panels again. The text reported is the last
        // panel's, the same panel wayBack tried.
        if (wayBack(window, app)) return std::nullopt;
        const std::string title = panels.back()->visibleText();
        return "an alert or sheet (" + title + ") with no button a tap reaches";
    }
    NavigationController* nav = topNavigation(window);
    if (!nav) return std::nullopt;
    // Depth decides the wording: above one it is a pushed screen, at one an overlay or presented
    // screen. A depth of 3 gives "a pushed screen (..., 3 deep)".
    const std::size_t depth = nav->viewControllers().size();
    if (depth <= 1 && isFirstScreenOfTheDeck(app, *nav)) return std::nullopt;
    if (barButton(window, *nav)) return std::nullopt;
    ViewController* top = nav->topViewController();
    // A stack with no top controller reports an empty title.
    const std::string title = top ? top->title() : std::string();
    return std::string(depth > 1 ? "a pushed screen" : "an overlay or presented screen") + " (\"" + title + "\", " +
           std::to_string(depth) + " deep) with no back or close button a tap reaches";
}

Step Explorer::tap(const Target& target, const char* how) {
    // The driver line carries the point and the readable text carries the label. `how` is "tap" or
    // "long-press", the same verb in both.
    return Step{{std::string(how) + " " + pointText(target.point)}, std::string(how) + " " + target.label};
}

Step Explorer::scroll(Window& window) {
    std::vector<std::pair<ScrollView*, Rect>> scrolls;
    collectScrollViews(window, window, scrolls);
    // With nothing to scroll the step is a half-second wait, so next never adds a pause to it.
    if (scrolls.empty()) return Step{{"wait 0.5"}, "wait (nothing to scroll)"};
    const auto& [view, rect] = scrolls[static_cast<std::size_t>(uniform(0, int(scrolls.size()) - 1))];
    const Point from = rect.center();
    Point to = from;
    // The drag goes sideways only when the content is more than a point wider than the visible
    // rect, and then on a coin flip. Otherwise it is vertical.
    const bool sideways = view->contentSize().width > rect.size.width + 1 && uniform(0, 1) == 0;
    const double distance = uniform(40, 300) * (uniform(0, 1) ? 1 : -1);
    if (sideways)
        to.x = std::clamp(from.x + distance, rect.origin.x + 2, rect.origin.x + rect.size.width - 2);
    else
        to.y = std::clamp(from.y + distance, rect.origin.y + 2, rect.origin.y + rect.size.height - 2);
    return Step{{"drag " + pointText(from) + " " + pointText(to)}, std::string("scroll ") + kindOf(*view)};
}

Step Explorer::next(Window& window, AppDelegate& app) {
    Step step = pick(window, app);
    // Only steps that take no time of their own follow each other quickly.
    const bool timed = std::any_of(step.lines.begin(), step.lines.end(), [](const std::string& line) {
        // Lines starting with "wait ", or a background line, already pass time, so those steps
        // never become quick.
        return line.rfind("wait ", 0) == 0 || line == "background";
    });
    if (!timed && uniform(0, 2) == 0) {
        // The pause is 0.1, 0.2 or 0.3 s, added to one in three untimed steps.
        const std::string pause = "0." + std::to_string(uniform(1, 3));
        step.lines.push_back("wait " + pause);
        step.what += ", then at once (" + pause + " s)";
        step.quick = true;
    }
    return step;
}

Step Explorer::pick(Window& window, AppDelegate& app) {
    const std::vector<Target> targets = tapTargets(window);
    // Typing and key steps are possible when the first responder is a text field or any responder
    // that can become first responder.
    const bool focused = dynamic_cast<TextField*>(View::currentFirstResponder()) != nullptr ||
                         (View::currentFirstResponder() && View::currentFirstResponder()->canBecomeFirstResponder());
    // Weights of the kinds of step, in the order of the cases below.
    const std::vector<int> weights = {
        targets.empty() ? 0 : 58,  // tap a control, a row, a tab
        5,                         // tap anywhere
        focused ? 14 : 0,          // type a text
        focused ? 4 : 0,           // return or backspace
        8,                         // scroll
        7,                         // go back
        4,                         // wait
        2,                         // background and back
        targets.empty() ? 0 : 2,   // long-press
        2,                         // network off or on
    };
    // discrete_distribution normalises the weights. With targets and no focus the total is 88, so
    // a tap on a target comes up 58 times in 88. Zero weights keep cases 0 and 8 from being drawn
    // when targets is empty, so the index there always has an element.
    const int kind = std::discrete_distribution<int>(weights.begin(), weights.end())(random_);
    switch (kind) {
        case 0: return tap(targets[static_cast<std::size_t>(uniform(0, int(targets.size()) - 1))], "tap");
        case 1: {
            // x is a whole number from 1 to 319, and y from 1 to one less than the window height.
            const Point p{double(uniform(1, 319)), double(uniform(1, int(window.bounds().size.height) - 1))};
            return Step{{"tap " + pointText(p)}, "tap anywhere"};
        }
        case 2: {
            const auto& texts = sampleTexts();
            const std::string& text = texts[static_cast<std::size_t>(uniform(0, int(texts.size()) - 1))];
            // The description gives the byte count, not the text: "type 600 bytes" for the sevens.
            return Step{{"type " + text}, "type " + std::to_string(text.size()) + " bytes"};
        }
        case 3: {
            // Return comes one time in three, backspace two in three.
            const char* key = uniform(0, 2) == 0 ? "return" : "backspace";
            return Step{{std::string("key ") + key}, std::string("key ") + key};
        }
        case 4: return scroll(window);
        case 5:
            if (auto back = wayBack(window, app)) return tap(*back, "tap");
            // This step is taken whenever wayBack finds nothing, which includes a screen with no
            // reachable back control.
            return Step{{"wait 0.3"}, "wait (no way back on a first screen)"};
        case 6: {
            const int tenths = uniform(1, 50);
            // 37 tenths give "3.7" and 5 give "0.5", so waits run from 0.1 to 5.0 s.
            const std::string seconds = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
            return Step{{"wait " + seconds}, "wait " + seconds + " s"};
        }
        case 7: {
            const std::string seconds = std::to_string(uniform(1, 90));
            // Three driver lines: leave, wait 1 to 90 whole seconds, then return.
            return Step{{"background", "wait " + seconds, "foreground"}, "background for " + seconds + " s"};
        }
        case 8: return tap(targets[static_cast<std::size_t>(uniform(0, int(targets.size()) - 1))], "long-press");
        default:
            // Flips the stored state and emits the new one, so network steps alternate, starting
            // from the state given to the constructor.
            networkOn_ = !networkOn_;
            return Step{{networkOn_ ? "network on" : "network off"}, networkOn_ ? "network on" : "network off"};
    }
}

}  // namespace kest::explore
