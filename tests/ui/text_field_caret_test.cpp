// Where a click puts a one-line field's caret, and how the caret is drawn.
//
// A click is mapped through one layout of the shown text. The plain
// mapping it replaced is kept here as the reference: every character
// boundary's x, the click's distance to each, the first of the nearest.
// The field must agree with it at every half point across the text and
// beyond its ends, and on every exact tie, for Han, Latin, emoji, combining
// marks, right-to-left and mixed-direction text and a password's dots. The
// boundaries' x are where the caret stands in the one layout the text is
// drawn with. For left-to-right text they are also checked against the old
// measure, the width of each prefix laid out alone, which differs by
// kerning or a mark's place across the boundary; for right-to-left text
// that measure was no x at all (the start of such a text is at the right).
//
// The caret at the first position (at the text box's left edge, or its
// right edge when the text is right-aligned or scrolled to its end) is as
// many device pixels wide as between two characters, at every scale.
#include <gtest/gtest.h>

#include <pango/pango.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/renderer.h"
#include "platform/ui/text_boundary.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_metrics.h"
#include "tests/ui/render_support.h"

namespace kest::test {

namespace {

struct ClickSample {
    const char* name;
    const char* text;
    bool secure = false;
    bool rightToLeft = false;  // holds right-to-left text, where the old prefix widths are no x positions
    TextAlignment alignment = TextAlignment::Left;
};

void PrintTo(const ClickSample& s, std::ostream* os) { *os << s.name; }

const ClickSample kClickSamples[] = {
    {"Han", "中山大道南口与新华大道北口"},
    {"LatinWithKerning", "AVATAR To Wa fi, Yo! LT"},
    {"HanAndLatin", "7路 Central站 B2口"},
    {"Emoji", "👍🏽🇨🇳👨‍👩‍👧 ok ☺️x"},
    {"CombiningMarks", "e\u0301a\u0308o n\u0303 A\u030a\u0323 x"},
    {"Hebrew", "שלום עולם", false, true},
    {"Arabic", "مرحبا بالعالم", false, true},
    {"Secure", "pass 中文 👍🏽é", true},
    {"Centred", "中山 Avenue", false, false, TextAlignment::Center},
    {"LatinAroundHebrew", "abc אבג def", false, true},
    {"LatinInHebrew", "שלום abc 12 עולם", false, true},
    {"DigitsInArabic", "محطة 12 شارع", false, true},
};

// The x, in the text's own coordinates, of each boundary: the caret's place
// in one layout of `display` (the shown text or its dots), as drawn.
std::vector<double> xsInOneLayout(const std::string& display, const Font& font,
                                  const std::vector<std::size_t>& boundaries) {
    PangoLayout* layout = TextMetrics::makeLayout(display, font, 0, 0, LineBreakMode::Clip);
    std::vector<double> xs;
    for (const std::size_t b : boundaries) {
        PangoRectangle strong;
        pango_layout_get_cursor_pos(layout, int(utf16Substr(display, 0, b).size()), &strong, nullptr);
        xs.push_back(double(strong.x) / PANGO_SCALE);
    }
    g_object_unref(layout);
    return xs;
}

// The old measure: the width of the text before each boundary, laid out alone.
std::vector<double> prefixWidths(const std::string& display, const Font& font,
                                 const std::vector<std::size_t>& boundaries) {
    std::vector<double> xs;
    for (const std::size_t b : boundaries) xs.push_back(TextMetrics::width(utf16Substr(display, 0, b), font));
    return xs;
}

// The plain mapping: the first boundary (in the text's order) of those
// nearest to `x`.
std::size_t firstNearest(const std::vector<std::size_t>& boundaries, const std::vector<double>& xs, double x) {
    std::size_t best = 0;
    double bestDistance = std::abs(xs[0] - x);
    for (std::size_t i = 1; i < boundaries.size(); ++i) {
        if (std::abs(xs[i] - x) < bestDistance) {
            best = i;
            bestDistance = std::abs(xs[i] - x);
        }
    }
    return boundaries[best];
}

}  // namespace

class TextFieldClickMapping : public UiModelTest, public ::testing::WithParamInterface<ClickSample> {};

TEST_P(TextFieldClickMapping, AClickLandsAtTheNearestBoundaryInTheDrawnLine) {
    const ClickSample& sample = GetParam();
    // At a place in whole binary fractions, so that a click half-way between
    // two boundaries is exactly half-way in the field's coordinates too.
    auto field = std::make_shared<TextField>(Rect{10.25, 100, 300, 40});
    field->setBorderStyle(TextBorderStyle::RoundedRect);  // room for clicks before the text
    field->setSecureTextEntry(sample.secure);
    field->setTextAlignment(sample.alignment);
    field->setText(sample.text);
    window->addSubview(field);
    window->layoutTree();

    const std::u16string shown = utf8ToUtf16(field->text());
    const std::string display = field->displayText();
    const std::vector<std::size_t> boundaries = characterBoundaries(shown);
    const std::vector<double> xs = xsInOneLayout(display, field->font(), boundaries);
    const double textWidth = TextMetrics::width(display, field->font());
    const Rect box = field->convertRectTo(field->textRect(), nullptr);
    const double caretWidth = field->caretRect().width();
    ASSERT_LT(textWidth + caretWidth, box.width()) << "the text fits: no scrolling";
    const double originX = sample.alignment == TextAlignment::Center
                               ? box.minX() + (box.width() - textWidth - caretWidth) / 2
                               : box.minX();

    // Every half point from before the start to past the end, each
    // boundary, and each point half-way between two neighbours (a tie).
    std::vector<double> clicks;
    for (double x = -6.5; x <= textWidth + 12; x += 0.5) clicks.push_back(x);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        clicks.push_back(xs[i]);
        if (i > 0) clicks.push_back((xs[i - 1] + xs[i]) / 2);
    }

    // The old measure differs from the one layout by kerning across a
    // boundary (or a mark placed with the next letter): a kerning pair's
    // worth at most. Nearly every click lands where it did before.
    const std::vector<double> old = prefixWidths(display, field->font(), boundaries);
    if (!sample.rightToLeft) {
        for (std::size_t i = 0; i < xs.size(); ++i)
            EXPECT_NEAR(xs[i], old[i], 2.5) << "boundary " << boundaries[i] << " in the one layout and alone";
    }

    int asBefore = 0;
    for (const double x : clicks) {
        window->tap(Point{originX + x, box.midY()});
        ASSERT_TRUE(field->isEditing());
        EXPECT_EQ(field->caretPosition(), firstNearest(boundaries, xs, x))
            << "a click at " << x << " points into the text";
        asBefore += field->caretPosition() == firstNearest(boundaries, old, x);
    }
    if (!sample.rightToLeft) {
        EXPECT_GE(asBefore, int(clicks.size()) * 9 / 10) << "clicks that land where they did before";
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, TextFieldClickMapping, ::testing::ValuesIn(kClickSamples),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

constexpr unsigned kCaretBlue = 0xff007aff;  // Color::systemBlue(), opaque

// Where the caret stands in a focused field, the text box starting at the
// field's left padding (as the app's station fields have it).
struct CaretPlace {
    const char* name;  // also names the kept PNG
    const char* text;
    TextAlignment alignment;
    int caret;  // -1: where setText leaves it, at the end
};

const CaretPlace kBetweenCharacters{"middle", "中山大道", TextAlignment::Left, 2};
const CaretPlace kCaretEdges[] = {
    {"empty", "", TextAlignment::Left, 0},
    {"start", "中山大道", TextAlignment::Left, 0},
    {"empty_right_aligned", "", TextAlignment::Right, 0},
    {"scrolled_end", "中山大道南口与新华大道北口交叉口向东二百米", TextAlignment::Left, -1},
};

// The caret's pixels across the row through its middle: how many there
// are and where the first and the last lie; and the text box's edges, on
// device pixels as Graphics rounds them.
struct CaretRow {
    int count = 0;
    int first = -1;
    int last = -1;
    int boxBegin = 0;
    int boxEnd = 0;
};

}  // namespace

class TextFieldCaretEdges : public UiModelTest {
protected:
    void SetUp() override {
        UiModelTest::SetUp();
        window->setBackgroundColor(Color::white());
    }

    // A focused field at `x`, as `place` says, drawn at `scale`.
    CaretRow caretAt(const CaretPlace& place, double x, double scale) {
        auto field = std::make_shared<TextField>(Rect{x, 30, 290, 44});
        field->setFont(Font::systemFont(16));
        field->setBackgroundColor(Color::white());
        auto padding = std::make_shared<View>(Rect{0, 0, 10, 40});
        padding->setUserInteractionEnabled(false);
        field->setLeftView(padding);
        field->setLeftViewMode(ViewMode::Always);
        field->setTextAlignment(place.alignment);
        field->setText(place.text);
        window->addSubview(field);
        EXPECT_TRUE(field->becomeFirstResponder());
        if (place.caret >= 0) field->setCaretPosition(std::size_t(place.caret));
        window->layoutTree();
        Renderer r(Size{320, 100}, scale);
        r.render(*window);
        // One PNG a place and scale (the last field position drawn).
        keepArtefact(
            r, std::string("text_field_caret_") + place.name + "_" + std::to_string(int(std::lround(scale * 100))));
        const Rect caret = field->convertRectTo(field->caretRect(), nullptr);
        const Rect text = field->convertRectTo(field->textRect(), nullptr);
        auto pixelEdge = [scale](double points) { return int(std::floor(points * scale + 0.5 + 1e-7)); };
        CaretRow found;
        found.boxBegin = pixelEdge(text.minX());
        found.boxEnd = pixelEdge(text.maxX());
        const int row = int(caret.midY() * scale);
        for (int px = 0; px < r.pixelWidth(); ++px) {
            if (r.pixel(px, row) != kCaretBlue) continue;
            if (found.first < 0) found.first = px;
            found.last = px;
            ++found.count;
        }
        field->resignFirstResponder();
        field->removeFromSuperview();
        return found;
    }
};

// The caret at the text box's edge (the first position, or the end of a
// scrolled text) lies against that edge, inside the box, and is as wide as
// between two characters: kCaretWidth points, a thin piece, at every scale
// and wherever the box starts on a device pixel.
TEST_F(TextFieldCaretEdges, TheCaretAtTheBoxEdgeIsAsWideAsBetweenCharacters) {
    for (const double scale : {1.1, 1.25, 1.5, 2.0, 2.5, 3.3}) {
        const int width = 2 * std::max(1, int(std::floor(scale + 0.5)));  // two points, a thin piece's rounding
        for (const double x : {15.0, 15.2, 15.4, 15.6, 15.8}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", field at " + std::to_string(x));
            const CaretRow middle = caretAt(kBetweenCharacters, x, scale);
            EXPECT_EQ(middle.count, width) << "between two characters";
            EXPECT_EQ(middle.last - middle.first + 1, middle.count);
            for (const CaretPlace& place : kCaretEdges) {
                const CaretRow edge = caretAt(place, x, scale);
                EXPECT_EQ(edge.count, middle.count) << place.name;
                EXPECT_EQ(edge.last - edge.first + 1, edge.count) << place.name;
                EXPECT_TRUE(edge.first == edge.boxBegin || edge.last + 1 == edge.boxEnd)
                    << place.name << ": against the box's edge, pixels " << edge.first << " to " << edge.last << " in "
                    << edge.boxBegin << " to " << edge.boxEnd;
            }
        }
    }
}

// A text whose first strong character reads right to left is drawn from
// the left of its box, where its caret positions are measured from, and
// starts at the right: the caret at its start stands right of the ink, at
// its end left of it, and a click at the right puts the caret at the start.
class TextFieldRightToLeft : public UiModelTest {};

TEST_F(TextFieldRightToLeft, TheTextIsDrawnWhereItsCaretStands) {
    window->setBackgroundColor(Color::white());
    auto field = std::make_shared<TextField>(Rect{20, 30, 280, 44});
    field->setText("שלום עולם");
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    const Rect box = field->convertRectTo(field->textRect(), nullptr);
    const double textWidth = TextMetrics::width(field->text(), field->font());

    // The columns of dark ink and of the caret's blue on the row through the
    // text's middle, in points.
    struct Columns {
        double firstInk = 1e9, lastInk = -1e9, firstCaret = 1e9;
    };
    auto columns = [&](std::size_t caret) {
        field->setCaretPosition(caret);
        window->layoutTree();
        Renderer r(Size{320, 100}, 2);
        r.render(*window);
        keepArtefact(r, "text_field_right_to_left_caret_" + std::to_string(caret));
        Columns found;
        for (int px = 0; px < r.pixelWidth(); ++px) {
            for (int py = int((box.midY() - 6) * 2); py < int((box.midY() + 6) * 2); ++py) {
                const unsigned p = r.pixel(px, py);
                if (p == kCaretBlue) found.firstCaret = std::min(found.firstCaret, px / 2.0);
                if (((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 300) {
                    found.firstInk = std::min(found.firstInk, px / 2.0);
                    found.lastInk = std::max(found.lastInk, px / 2.0 + 0.5);
                }
            }
        }
        return found;
    };
    const Columns home = columns(0);
    EXPECT_NEAR(home.firstInk, box.minX(), 1.5) << "the ink starts at the box's left";
    EXPECT_NEAR(home.lastInk, box.minX() + textWidth, 1.5) << "and is as wide as measured";
    EXPECT_NEAR(home.firstCaret, home.lastInk, 1.5) << "the caret at the start stands right of the ink";
    const Columns end = columns(utf8ToUtf16(field->text()).size());
    EXPECT_NEAR(end.firstCaret, box.minX(), 1) << "the caret at the end stands at the box's left";

    window->tap(Point{home.lastInk - 1, box.midY()});
    EXPECT_EQ(field->caretPosition(), 0u);
}

}  // namespace kest::test
