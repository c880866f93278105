/*
 * Decides whether a laid-out window shows its screens whole and, if not, returns a sentence naming
 * the first fault found. The check walks the view tree depth first from the window itself,
 * skipping hidden, transparent or off-window subtrees. Screens placed directly on the window are
 * checked against its height, and each navigation against its top screen's placement. Only when
 * the tree passes is the window rendered to see whether it is blank below the status bar.
 */
#include "tests/support/screen_check.h"

#include <cmath>
#include <cstdio>

#include "platform/ui/navigation_controller.h"
#include "platform/ui/renderer.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace kest::test {

namespace {

std::string rectText(const Rect& r) {
    char text[96];
    // %g prints without trailing zeros, e.g. "(0, 20, 320 x 460)".
    std::snprintf(text, sizeof text, "(%g, %g, %g x %g)", r.x(), r.y(), r.width(), r.height());
    return text;
}

std::string nameOf(const ViewController* vc) {
    if (!vc) return "a screen";
    const std::string title = vc->title();
    return title.empty() ? std::string("an untitled screen") : "\"" + title + "\"";
}

// Rects differing by less than half a point in every component count as equal.
bool near(const Rect& a, const Rect& b) {
    return std::abs(a.x() - b.x()) < 0.5 && std::abs(a.y() - b.y()) < 0.5 && std::abs(a.width() - b.width()) < 0.5 &&
           std::abs(a.height() - b.height()) < 0.5;
}

std::optional<std::string> navigationReason(NavigationController& nav) {
    ViewController* top = nav.topViewController();
    if (!top) return "a navigation with no screen";
    // An unloaded top view, or one outside the navigation's view, has been removed from under its
    // bar.
    if (!top->isViewLoaded() || top->view()->superview() != nav.view().get())
        return "the top screen " + nameOf(top) + " is not in its navigation's view";
    const View& topView = *top->view();
    if (topView.isHidden()) return "the top screen " + nameOf(top) + " is hidden";
    const Rect content = nav.contentFrame();
    // Both frame and displayFrame must match, so a view whose displayed position still differs, as
    // while moving, is reported.
    if (!near(topView.frame(), content) || !near(topView.displayFrame(), content))
        return "the top screen " + nameOf(top) + " lies at " + rectText(topView.displayFrame()) + ", not in " +
               rectText(content);
    // Any other screen of the stack still attached to the navigation's view is a leftover.
    for (const auto& other : nav.viewControllers())
        if (other.get() != top && other->isViewLoaded() && other->view()->superview() == nav.view().get())
            return "the screen " + nameOf(other.get()) + " is left beside the top screen " + nameOf(top);
    return std::nullopt;
}

std::optional<std::string> walk(Window& window, View& view) {
    // The skip covers the view's whole subtree.
    if (view.isHidden() || view.alpha() <= 0.01) return std::nullopt;
    const Rect inWindow = view.convertRectTo(view.bounds(), nullptr);
    if (inWindow.intersection(window.bounds()).isEmpty()) return std::nullopt;
    ViewController* vc = view.viewController();
    // Only screens placed directly on the window are checked, with half a point of slack;
    // horizontal position is not checked.
    if (vc && view.superview() == &window) {
        const double h = window.bounds().height();
        if (inWindow.y() < -0.5 || inWindow.y() + inWindow.height() > h + 0.5)
            return "the screen " + nameOf(vc) + " lies at " + rectText(inWindow) + ", off the window";
    }
    if (auto* nav = dynamic_cast<NavigationController*>(vc); nav && nav->view().get() == &view)
        if (auto reason = navigationReason(*nav)) return reason;
    for (const auto& sub : view.subviews())
        if (auto reason = walk(window, *sub)) return reason;
    return std::nullopt;
}

// Whether everything below the status bar is drawn in one colour.
bool drawsOneColour(Window& window) {
    // Renders at scale 1 and compares every pixel from the status bar down with the first pixel of
    // that row.
    Renderer renderer(window.bounds().size, 1);
    renderer.render(window);
    const int top = int(Window::kStatusBarHeight);
    const unsigned first = renderer.pixel(0, top);
    for (int y = top; y < renderer.pixelHeight(); ++y)
        for (int x = 0; x < renderer.pixelWidth(); ++x)
            if (renderer.pixel(x, y) != first) return false;
    return true;
}

}  // namespace

std::optional<std::string> brokenScreenReason(Window& window) {
    // Laid out first so the frames compared are current.
    window.layoutTree();
    if (window.subviews().empty()) return "an empty window";
    if (auto reason = walk(window, window)) return reason;
    // The costly render runs only after the structural walk found nothing.
    if (drawsOneColour(window)) return "a blank window: everything below the status bar is one colour";
    return std::nullopt;
}

}  // namespace kest::test
