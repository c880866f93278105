// Tab against the plain way of finding the next text input: gather every
// input of the window in drawing order, keep those shown and reached by a
// tap at their middle, and take the one after the focused input. Tab walks
// the tree and passes over whole parts of it; it must stop where the plain
// way stops on any window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "model_fixture.h"
#include "platform/ui/desktop_keys.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"

namespace kest::test {

namespace {

void gatherTabInputs(View& v, std::vector<View*>& out) {
    if (v.isHidden()) return;
    if (v.canBecomeFirstResponder() && v.isUserInteractionEnabled()) out.push_back(&v);
    for (const auto& sub : v.subviews()) gatherTabInputs(*sub, out);
}

bool tapAtMiddleReaches(Window& window, View& v) {
    const Rect r = v.convertRectTo(v.bounds(), nullptr).intersection(window.bounds());
    if (r.size.width <= 0 || r.size.height <= 0) return false;
    for (View* hit = window.viewAt(r.center()); hit; hit = hit->superview())
        if (hit == &v) return true;
    return false;
}

// Where the plain way sends the focus from the current first responder;
// nullptr when no input takes it.
View* plainNextInput(Window& window) {
    window.layoutTree();
    std::vector<View*> inputs;
    gatherTabInputs(window, inputs);
    std::erase_if(inputs, [&](View* v) { return !v->isVisibleOnScreen() || !tapAtMiddleReaches(window, *v); });
    if (inputs.empty()) return nullptr;
    const auto at = std::find(inputs.begin(), inputs.end(), View::currentFirstResponder());
    return at == inputs.end() || std::next(at) == inputs.end() ? inputs.front() : *std::next(at);
}

// Windows of fields (one-line fields and text views) in containers nested
// up to three deep, from a seed: some scrolled, off the window or partly
// on it, sticking out of their container, hidden, transparent, closed to
// touches, disabled, turned, scaled or moved by a transform, or covered by
// a view drawn after them.
class TabFormMaker {
public:
    explicit TabFormMaker(std::uint32_t seed) : rng_(seed) {}

    ViewPtr make() {
        auto root = makeView<View>(Rect{0, 0, 320, 568});
        fill(*root, 0);
        return root;
    }

private:
    int pick(int n) { return int(rng_() % std::uint32_t(n)); }
    double between(double lo, double hi) { return lo + (hi - lo) * double(rng_() % 10001) / 10000.0; }
    Rect someFrame(double maxSize) {
        return Rect{between(-250, 450), between(-300, 800), between(4, maxSize), between(4, maxSize / 2)};
    }

    void fill(View& parent, int depth) {
        const int count = 2 + pick(depth == 0 ? 10 : 5);
        for (int i = 0; i < count; ++i) {
            ViewPtr v;
            const int kind = pick(11);
            if (kind <= 4) {
                auto field = makeView<TextField>(someFrame(200));
                if (pick(12) == 0) field->setEnabled(false);
                v = field;
            } else if (kind == 5) {
                auto text = makeView<TextView>(someFrame(200));
                if (pick(6) == 0) text->setEditable(false);
                v = text;
            } else if (kind <= 7 && depth < 3) {
                v = makeView<View>(someFrame(600));
                fill(*v, depth + 1);
                if (pick(4) == 0) {  // placed off the window, and shown on it by a transform
                    v->setOrigin(v->frame().origin + Point{500, 0});
                    v->setTransform(Transform::translation(-500, 0));
                }
            } else if (kind == 8 && depth < 3) {
                auto page = makeView<ScrollView>(someFrame(700));
                fill(*page, depth + 1);
                page->setContentSize(Size{2000, 4000});
                page->setBounds(Rect{Point{between(-100, 300), between(-200, 900)}, page->frame().size});
                v = page;
            } else {
                v = makeView<View>(someFrame(150));  // a cover, or with touches off, a see-through one
                if (pick(2) == 0) v->setUserInteractionEnabled(false);
            }
            if (pick(20) == 0) v->setHidden(true);
            if (pick(20) == 0) v->setAlpha(0);
            if (pick(25) == 0) v->setUserInteractionEnabled(false);
            if (pick(10) == 0) v->setTransform(someTransform());
            parent.addSubview(v);
        }
    }

    Transform someTransform() {
        switch (pick(3)) {
            case 0: return Transform::translation(between(-400, 400), between(-400, 400));
            case 1: return Transform::scale(between(0.3, 2), between(0.3, 2));
            default: return Transform::rotation(between(0, std::numbers::pi));
        }
    }

    std::mt19937 rng_;
};

class TabOrderTest : public UiModelTest {
protected:
    // Tabs once from `from` (nullptr: nothing focused), then `more` times
    // from where the last Tab stopped, and checks that each Tab stops where
    // the plain way does.
    void tabFrom(View* from, int more, int seed) {
        if (View* focused = View::currentFirstResponder()) focused->resignFirstResponder();
        if (from && !from->becomeFirstResponder()) return;
        for (int i = 0; i <= more; ++i) {
            View* before = View::currentFirstResponder();
            View* expected = plainNextInput(*window);
            const bool moved = DesktopKeys::focusNextTextInput(*window);
            ASSERT_EQ(moved, expected != nullptr) << "seed " << seed;
            if (!expected) return;
            ASSERT_EQ(View::currentFirstResponder(), expected) << "seed " << seed;
            stopsElsewhere_ += expected != before;
        }
    }

    int stopsElsewhere_ = 0;
};

TEST_F(TabOrderTest, TabStopsWhereThePlainWayStopsOnGeneratedWindows) {
    int unreachable = 0;
    for (int seed = 1; seed <= 150; ++seed) {
        ViewPtr form = TabFormMaker(std::uint32_t(seed)).make();
        window->addSubview(form);
        window->layoutTree();
        std::vector<View*> inputs;
        gatherTabInputs(*window, inputs);
        for (View* input : inputs) unreachable += !tapAtMiddleReaches(*window, *input);
        tabFrom(nullptr, 6, seed);
        if (HasFatalFailure()) return;
        for (View* input : inputs) {
            tabFrom(input, 0, seed);
            if (HasFatalFailure()) return;
        }
        window->endEditing(true);
        form->removeFromSuperview();
    }
    // The windows hold inputs both ways: reached, and passed over.
    EXPECT_GT(stopsElsewhere_, 800);
    EXPECT_GT(unreachable, 1000);
}

// Windows where a part of the tree lies off the window or outside its
// container, so that only the hit test can tell whether a tap reaches a
// field in it.
TEST_F(TabOrderTest, AFieldIsReachedWhereverItsContainerSeemsToLie) {
    const struct {
        const char* name;
        Rect container;
        Transform transform;
        Rect field;
        bool reached;
    } cases[] = {
        {"a container off the window moved onto it", Rect{400, 100, 100, 100}, Transform::translation(-300, 0),
         Rect{10, 10, 80, 30}, true},
        {"a container on the window moved off it", Rect{100, 100, 100, 100}, Transform::translation(0, 900),
         Rect{10, 10, 80, 30}, false},
        {"a container turned half round", Rect{100, 100, 100, 100}, Transform::rotation(std::numbers::pi),
         Rect{10, 10, 30, 30}, true},
        {"a field sticking out of its container", Rect{0, 100, 100, 50}, Transform{}, Rect{50, 0, 200, 40}, false},
        {"a field placed inside a container off the window", Rect{-100, 100, 100, 100}, Transform{},
         Rect{120, 10, 80, 30}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto container = makeView<View>(c.container);
        container->setTransform(c.transform);
        auto field = makeView<TextField>(c.field);
        container->addSubview(field);
        auto first = makeView<TextField>(Rect{10, 400, 300, 40});
        window->addSubview(first);
        window->addSubview(container);
        ASSERT_TRUE(first->becomeFirstResponder());
        EXPECT_EQ(plainNextInput(*window), c.reached ? field.get() : first.get());
        EXPECT_TRUE(DesktopKeys::focusNextTextInput(*window));
        EXPECT_EQ(field->isFirstResponder(), c.reached);
        window->endEditing(true);
        container->removeFromSuperview();
        first->removeFromSuperview();
    }
}

}  // namespace

}  // namespace kest::test
