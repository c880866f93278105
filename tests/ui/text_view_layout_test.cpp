// The text view keeps one layout of its shown text. A click, a caret key,
// the selection, the caret's place and a frame read it and lay nothing out;
// a change of the text, the width, the font or the alignment makes it again,
// once. After a change the view must act as a view that never had the old
// layout: the same clicks land on the same characters, the same keys go to
// the same places and the same pixels are drawn.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "platform/services/pasteboard.h"
#include "platform/ui/renderer.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/text_view.h"
#include "tests/ui/render_support.h"

namespace kest::test {

namespace {

// Wraps to several lines in a box 300 points wide, Han and Latin mixed.
const std::string kWrapping = "中山大道南口 Avenue 7路换乘 central station 末班车二十二点 Bus B2口 "
                              "新华大道北口与中山路口之间 transfer here 到站";

}  // namespace

class TextViewKeptLayout : public UiModelTest {
protected:
    void SetUp() override {
        UiModelTest::SetUp();
        area = std::make_shared<TextView>(Rect{10, 100, 300, 120});
        window->addSubview(area);
    }

    // A click into `view` at its own point `p`, scrolled to the top first.
    void click(TextView& view, Point p) {
        view.setContentOffset(Point{0, 0});
        window->layoutTree();
        window->tap(view.convertPointTo(p, nullptr));
        window->layoutTree();
    }

    // The layouts made while `action` runs and the window lays out and the
    // view draws a frame.
    unsigned long layoutsFor(const std::function<void()>& action) {
        const unsigned long before = TextMetrics::layoutsMade();
        action();
        window->layoutTree();
        Renderer frame(area->frame().size, 2);
        frame.render(*area);
        return TextMetrics::layoutsMade() - before;
    }

    std::shared_ptr<TextView> area;
};

struct ReadCase {
    const char* name;
    std::function<void(Window&, TextView&)> action;
    unsigned long layouts;  // made by the action, the layout and the frame after it
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

auto key(View::CaretMove move) {
    return [move](Window& w, TextView&) { ASSERT_TRUE(w.moveCaret(move)); };
}

const ReadCase kReadCases[] = {
    {"Click",
     [](Window& w, TextView& v) {
         w.tap(v.convertPointTo(Point{60, 30}, nullptr));
     },
     0},
    {"ClickOnAnotherLine",
     [](Window& w, TextView& v) {
         w.tap(v.convertPointTo(Point{200, 10}, nullptr));
     },
     0},
    {"Home", key(View::CaretMove::Home), 0},
    {"End", key(View::CaretMove::End), 0},
    {"Left", key(View::CaretMove::Left), 0},
    {"Right", key(View::CaretMove::Right), 0},
    {"Up", key(View::CaretMove::Up), 0},
    {"Down", key(View::CaretMove::Down), 0},
    {"SelectAll", [](Window& w, TextView&) { ASSERT_TRUE(w.selectAll()); }, 0},
    {"CaretRect", [](Window&, TextView& v) { EXPECT_GT(v.caretRect().height(), 0); }, 0},
    {"AFrame", [](Window&, TextView&) {}, 0},
    {"Scroll",
     [](Window&, TextView& v) {
         v.setContentOffset(Point{0, 20});
     },
     0},
    {"TypedCharacter", [](Window& w, TextView&) { ASSERT_TRUE(w.typeText("换")); }, 1},
    {"Backspace", [](Window& w, TextView&) { ASSERT_TRUE(w.pressBackspace()); }, 1},
    {"Return", [](Window& w, TextView&) { ASSERT_TRUE(w.pressReturn()); }, 1},
    {"Paste",
     [](Window& w, TextView&) {
         Pasteboard::general().setString("粘贴的字");
         ASSERT_TRUE(w.paste());
     },
     1},
    {"Composition", [](Window& w, TextView&) { ASSERT_TRUE(w.composeMarkedText("zh")); }, 1},
    {"SetText", [](Window&, TextView& v) { v.setText("另一段文字"); }, 1},
    {"Font", [](Window&, TextView& v) { v.setFont(Font::systemFont(21)); }, 1},
    {"Alignment", [](Window&, TextView& v) { v.setTextAlignment(TextAlignment::Center); }, 1},
    {"Width",
     [](Window&, TextView& v) {
         const Rect f = v.frame();
         v.setFrame(Rect{f.x(), f.y(), 200, f.height()});
     },
     1},
};

class TextViewKeptLayoutReads : public TextViewKeptLayout, public ::testing::WithParamInterface<ReadCase> {};

// A long text, focused in its middle and drawn once; then the action.
TEST_P(TextViewKeptLayoutReads, OnlyAChangeMakesALayout) {
    const ReadCase& c = GetParam();
    area->setText(kWrapping + "\n" + kWrapping + "\n" + kWrapping);
    click(*area, Point{150, 50});
    ASSERT_TRUE(area->isFirstResponder());
    EXPECT_EQ(layoutsFor([] {}), 0u) << "a frame after the click";
    EXPECT_EQ(layoutsFor([&] { c.action(*window, *area); }), c.layouts);
}

INSTANTIATE_TEST_SUITE_P(Actions, TextViewKeptLayoutReads, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

struct ChangeCase {
    const char* name;
    // Brings a view holding kWrapping to the state compared.
    std::function<void(Window&, TextView&)> change;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

const ChangeCase kChangeCases[] = {
    {"Text",
     [](Window&, TextView& v) { v.setText("Avenue 南口 换乘 7路 中山大道 transfer here 新华大道北口 末班车"); }},
    {"Width",
     [](Window&, TextView& v) {
         const Rect f = v.frame();
         v.setFrame(Rect{f.x(), f.y(), 170, f.height()});
     }},
    {"Font", [](Window&, TextView& v) { v.setFont(Font::systemFont(22)); }},
    {"Alignment", [](Window&, TextView& v) { v.setTextAlignment(TextAlignment::Right); }},
    {"TypedAtTheStart",
     [](Window& w, TextView& v) {
         ASSERT_TRUE(v.becomeFirstResponder());
         v.setCaretPosition(0);
         ASSERT_TRUE(w.typeText("换乘站 Avenue "));
     }},
};

class TextViewKeptLayoutChanges : public TextViewKeptLayout, public ::testing::WithParamInterface<ChangeCase> {};

// The view laid out, clicked, stepped through and drawn, then changed, acts
// as a fresh view brought straight to the same state.
TEST_P(TextViewKeptLayoutChanges, ActAsAFreshView) {
    const ChangeCase& c = GetParam();
    area->setText(kWrapping);
    click(*area, Point{120, 30});
    ASSERT_TRUE(window->moveCaret(View::CaretMove::Down));
    area->resignFirstResponder();
    Renderer before(area->frame().size, 2);
    before.render(*area);

    EXPECT_EQ(layoutsFor([&] { c.change(*window, *area); }), 1u) << "the change lays the text out once";

    auto fresh = std::make_shared<TextView>(Rect{10, 300, 300, 120});
    window->addSubview(fresh);
    fresh->setText(kWrapping);
    c.change(*window, *fresh);
    window->layoutTree();
    EXPECT_EQ(area->contentSize(), fresh->contentSize());

    struct Place {
        std::size_t position;
        Rect caret;
    };
    auto placeAfterClick = [&](TextView& view, Point p) {
        click(view, p);
        EXPECT_TRUE(view.isFirstResponder());
        return Place{view.caretPosition(), view.caretRect()};
    };
    for (double y = 12; y < 110; y += 21) {
        for (double x = 4; x < area->bounds().width(); x += 23) {
            const Place kept = placeAfterClick(*area, Point{x, y});
            const Place made = placeAfterClick(*fresh, Point{x, y});
            EXPECT_EQ(kept.position, made.position) << "a click at " << x << ", " << y;
            EXPECT_EQ(kept.caret, made.caret) << "a click at " << x << ", " << y;
        }
    }

    const View::CaretMove keys[] = {View::CaretMove::Down, View::CaretMove::End,  View::CaretMove::Down,
                                    View::CaretMove::Left, View::CaretMove::Up,   View::CaretMove::Home,
                                    View::CaretMove::Down, View::CaretMove::Right};
    auto placesAfterKeys = [&](TextView& view) {
        click(view, Point{30, 12});
        std::vector<std::size_t> places;
        for (const View::CaretMove k : keys) {
            window->moveCaret(k);
            places.push_back(view.caretPosition());
        }
        return places;
    };
    const std::vector<std::size_t> keptPlaces = placesAfterKeys(*area);
    EXPECT_EQ(keptPlaces, placesAfterKeys(*fresh));

    fresh->resignFirstResponder();
    area->setContentOffset(Point{0, 0});
    fresh->setContentOffset(Point{0, 0});
    window->layoutTree();
    Renderer kept(area->frame().size, 2), made(fresh->frame().size, 2);
    kept.render(*area);
    made.render(*fresh);
    keepArtefact(kept, std::string("text_view_kept_layout_after_") + c.name);
    keepArtefact(made, std::string("text_view_fresh_layout_after_") + c.name);
    EXPECT_EQ(countDifferentPixels(kept, made), 0) << "the text drawn is the changed one";
    EXPECT_GT(countDifferentPixels(before, kept), 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, TextViewKeptLayoutChanges, ::testing::ValuesIn(kChangeCases),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

}  // namespace kest::test
