// The window's layout pass passes over the parts of the tree that ask for
// nothing, and still lays out every view that asked, however deep, however
// it asked and whenever in the pass.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "model_fixture.h"

namespace kest::test {

namespace {

// Counts layoutSubviews calls and runs an optional hook during each one, so a case can ask for
// more layout while the pass is under way.
class LayoutCountingView : public View {
public:
    using View::View;
    void layoutSubviews() override {
        ++layouts;
        if (duringLayout) duringLayout();
    }
    int layouts = 0;
    std::function<void()> duringLayout;
};

// window > a > (b > c, d), laid out, counts at zero.
struct LayoutTree {
    // e and f start detached; only some cases attach them.
    std::shared_ptr<LayoutCountingView> a, b, c, d, e, f;

    explicit LayoutTree(Window& window) {
        for (auto* v : {&a, &b, &c, &d, &e, &f}) *v = makeView<LayoutCountingView>(Rect{0, 0, 100, 100});
        a->addSubview(b);
        b->addSubview(c);
        a->addSubview(d);
        window.addSubview(a);
        window.layoutTree();
        // One full pass and then zeroed counts mean every case starts from a laid-out tree that
        // asks for nothing.
        for (auto* v : all()) v->layouts = 0;
    }
    std::vector<LayoutCountingView*> all() const { return {a.get(), b.get(), c.get(), d.get(), e.get(), f.get()}; }
    std::vector<int> counts() const {
        std::vector<int> n;
        for (auto* v : all()) n.push_back(v->layouts);
        return n;
    }
};

class LayoutPassTest : public UiModelTest {};

TEST_F(LayoutPassTest, EveryViewThatAskedIsLaidOutAndNoOther) {
    const struct {
        const char* name;
        std::function<void(LayoutTree&)> ask;
        std::vector<int> firstPass;   // a, b, c, d, e, f
        // Counts accumulate across both passes because they are not reset between them.
        std::vector<int> secondPass;  // after another pass
    } cases[] = {
        {"nothing asked", [](LayoutTree&) {}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"a deep view asks", [](LayoutTree& t) { t.c->setNeedsLayout(); }, {0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0}},
        {"a deep view changes size",
         [](LayoutTree& t) {
             // A size change lays out only that view, not its ancestors.
             t.c->setSize(Size{50, 50});
         },
         {0, 0, 1, 0, 0, 0},
         {0, 0, 1, 0, 0, 0}},
        {"a deep view moves without changing size",
         [](LayoutTree& t) {
             // A move that keeps the size asks for no layout.
             t.c->setOrigin(Point{5, 5});
         },
         {0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0}},
        {"a tree made aside is added",
         [](LayoutTree& t) {
             t.e->addSubview(t.f);
             // Adding a subtree that was never laid out lays out each of its views once.
             t.c->addSubview(t.e);
         },
         {0, 0, 0, 0, 1, 1},
         {0, 0, 0, 0, 1, 1}},
        {"a tree laid out aside asks and is added",
         [](LayoutTree& t) {
             t.e->addSubview(t.f);
             // e is laid out aside and is not laid out again when added. f's later request is
             // honoured in the pass, giving f 2.
             t.e->layoutIfNeeded();
             t.f->setNeedsLayout();
             t.d->addSubview(t.e);
         },
         {0, 0, 0, 0, 1, 2},
         {0, 0, 0, 0, 1, 2}},
        {"a view asks for a later one during the pass",
         [](LayoutTree& t) {
             t.b->setNeedsLayout();
             // d comes after b in the pass, so d's request made during b's layout is served in the
             // same pass.
             t.b->duringLayout = [&t] { t.d->setNeedsLayout(); };
         },
         {0, 1, 0, 1, 0, 0},
         {0, 1, 0, 1, 0, 0}},
        {"a view asks for one already passed during the pass",
         [](LayoutTree& t) {
             t.d->setNeedsLayout();
             // c was passed before d, so c's request waits for the second pass rather than being
             // served in the first.
             t.d->duringLayout = [&t] { t.c->setNeedsLayout(); };
         },
         {0, 0, 0, 1, 0, 0},
         {0, 0, 1, 1, 0, 0}},
        {"a view asks for itself again during its layout",
         [](LayoutTree& t) {
             t.c->setNeedsLayout();
             t.c->duringLayout = [&t] {
                 // c asks for itself only during its first layout. That request is served in the
                 // next pass, not repeated within the same one.
                 if (t.c->layouts == 1) t.c->setNeedsLayout();
             };
         },
         {0, 0, 1, 0, 0, 0},
         {0, 0, 2, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutTree tree(*window);
        c.ask(tree);
        window->layoutTree();
        EXPECT_EQ(tree.counts(), c.firstPass);
        window->layoutTree();
        EXPECT_EQ(tree.counts(), c.secondPass);
        // The hooks capture the tree by reference, so they are cleared before the tree goes.
        // Detaching a then leaves the window empty for the next case.
        for (auto* v : tree.all()) v->duringLayout = nullptr;
        tree.a->removeFromSuperview();
    }
}

}  // namespace

}  // namespace kest::test
