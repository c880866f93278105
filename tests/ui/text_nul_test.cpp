// A NUL (U+0000) in a text, set from outside as a reply's "\u0000" may bring
// it: every view that shows text (a label, a rich text label, a one-line
// field, a text view) keeps it in its text and shows it as U+FFFD, one
// character for one. Pango never gets it: nothing it says is logged, the
// text after the NUL is drawn, and the caret, a click and the caret keys
// act as they do on the same text with U+FFFD in its place.

#include <gtest/gtest.h>

#include <glib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "platform/ui/label.h"
#include "platform/ui/renderer.h"
#include "platform/ui/rich_text_label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/text_view.h"
#include "tests/ui/render_support.h"

namespace kest::test {

namespace {

using namespace std::string_literals;

// The text, the same with U+FFFD for the NUL, and the text that Pango made
// of it when handed the NUL: what came before it.
const std::string kWithNul = "末班\0车 22:30"s;
const std::string kWithReplacement = "末班\uFFFD车 22:30";
const std::string kCutAtNul = "末班";

// Counts what Pango logs (its warnings and failed checks) while it lives.
class PangoLog {
public:
    PangoLog()
        : id_(g_log_set_handler("Pango", GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                                &PangoLog::record, this)) {}
    ~PangoLog() { g_log_remove_handler("Pango", id_); }
    PangoLog(const PangoLog&) = delete;
    PangoLog& operator=(const PangoLog&) = delete;
    const std::vector<std::string>& messages() const { return messages_; }

private:
    static void record(const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
        static_cast<PangoLog*>(self)->messages_.emplace_back(message ? message : "");
    }
    guint id_;
    std::vector<std::string> messages_;
};

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

}  // namespace

struct NulShowCase {
    const char* name;
    // A view at rest showing `text`.
    std::function<ViewPtr(const std::string& text)> make;
};

void PrintTo(const NulShowCase& c, std::ostream* os) { *os << c.name; }

const NulShowCase kNulShowCases[] = {
    {"Label",
     [](const std::string& text) {
         auto label = std::make_shared<Label>(Rect{0, 0, 240, 40});
         label->setText(text);
         return label;
     }},
    {"WrappingLabel",
     [](const std::string& text) {
         auto label = std::make_shared<Label>(Rect{0, 0, 60, 80});
         label->setNumberOfLines(0);
         label->setText(text);
         return label;
     }},
    {"RichTextLabel",
     [](const std::string& text) {
         auto label = std::make_shared<RichTextLabel>(Rect{0, 0, 240, 40});
         label->setText("<font color='#cc0000'>" + text + "</font><b>到站</b>");
         return label;
     }},
    {"TextField",
     [](const std::string& text) {
         auto field = std::make_shared<TextField>(Rect{0, 0, 240, 40});
         field->setBorderStyle(TextBorderStyle::RoundedRect);
         field->setText(text);
         return field;
     }},
    {"TextView",
     [](const std::string& text) {
         auto view = std::make_shared<TextView>(Rect{0, 0, 80, 80});
         view->setText(text);
         return view;
     }},
};

class NulShown : public UiModelTest, public ::testing::WithParamInterface<NulShowCase> {};

TEST_P(NulShown, AsTheReplacementCharacter) {
    const NulShowCase& c = GetParam();
    PangoLog log;
    auto draw = [&](const std::string& text) {
        const ViewPtr view = c.make(text);
        view->setBackgroundColor(Color::white());
        window->addSubview(view);
        window->layoutTree();
        auto r = std::make_unique<Renderer>(view->frame().size, 2);
        r->render(*view);
        view->removeFromSuperview();
        return r;
    };
    const auto withNul = draw(kWithNul);
    const auto replaced = draw(kWithReplacement);
    const auto cut = draw(kCutAtNul);
    keepArtefact(*withNul, std::string("nul_shown_in_a_") + c.name);
    EXPECT_EQ(countDifferentPixels(*withNul, *replaced), 0) << "drawn as U+FFFD";
    EXPECT_GT(countDifferentPixels(*replaced, *cut), 0) << "the text after the NUL shows";
    EXPECT_TRUE(log.messages().empty()) << joined(log.messages());
}

INSTANTIATE_TEST_SUITE_P(Views, NulShown, ::testing::ValuesIn(kNulShowCases),
                         [](const ::testing::TestParamInfo<NulShowCase>& info) {
                             return std::string(info.param.name);
                         });

class NulKept : public UiModelTest {};

// What the views measure and keep.
TEST_F(NulKept, MeasuredAsTheReplacementCharacter) {
    PangoLog log;
    const Font font = Font::systemFont(17);
    for (const double width : {0.0, 40.0}) {
        const TextSize nul = TextMetrics::measure(kWithNul, font, width);
        const TextSize replaced = TextMetrics::measure(kWithReplacement, font, width);
        EXPECT_EQ(nul.width, replaced.width) << "wrapped at " << width;
        EXPECT_EQ(nul.height, replaced.height) << "wrapped at " << width;
        EXPECT_EQ(nul.lines, replaced.lines) << "wrapped at " << width;
    }
    EXPECT_EQ(TextMetrics::laidOutText("\0a\0\0"s), "\uFFFDa\uFFFD\uFFFD");

    TextField field;
    field.setText(kWithNul);
    EXPECT_EQ(field.text(), kWithNul) << "the field keeps the NUL";
    TextView view;
    view.setText(kWithNul);
    EXPECT_EQ(view.text(), kWithNul) << "the text view keeps the NUL";
    RichTextLabel rich;
    rich.setText("<b>" + kWithNul + "</b>x");
    EXPECT_EQ(rich.plainText(), kWithReplacement + "x") << "as laid out, so that the runs' offsets hold";
    ASSERT_EQ(rich.richText().runs.size(), 2u);
    EXPECT_EQ(rich.richText().runs[1].start, kWithReplacement.size());
    EXPECT_TRUE(log.messages().empty()) << joined(log.messages());
}

struct NulEditCase {
    const char* name;
    // An input holding `text`, in the window.
    std::function<ViewPtr(Window&, const std::string& text)> make;
    Point end;  // a point of the input right of the text's end
};

void PrintTo(const NulEditCase& c, std::ostream* os) { *os << c.name; }

const NulEditCase kNulEditCases[] = {
    {"TextField",
     [](Window& w, const std::string& text) {
         auto field = std::make_shared<TextField>(Rect{10, 100, 280, 40});
         field->setBorderStyle(TextBorderStyle::RoundedRect);
         field->setText(text);
         w.addSubview(field);
         return field;
     },
     Point{250, 20}},
    {"TextView",
     [](Window& w, const std::string& text) {
         auto view = std::make_shared<TextView>(Rect{10, 100, 280, 120});
         view->setText(text);
         w.addSubview(view);
         return view;
     },
     Point{250, 18}},
};

class NulEdited : public UiModelTest, public ::testing::WithParamInterface<NulEditCase> {};

// A click right of the text, the caret keys and typing, in the text with the
// NUL and in the same with U+FFFD: the same places, the same caret, the
// same pixels.
TEST_P(NulEdited, AsTheReplacementCharacter) {
    const NulEditCase& c = GetParam();
    window->setBackgroundColor(Color::white());
    PangoLog log;
    struct Step {
        std::size_t position;
        Rect caret;
        bool operator==(const Step&) const = default;
    };
    auto edit = [&](const std::string& text, std::vector<Step>& steps) {
        const ViewPtr input = c.make(*window, text);
        auto position = [&] {
            if (auto* field = dynamic_cast<TextField*>(input.get())) return field->caretPosition();
            return static_cast<TextView*>(input.get())->caretPosition();
        };
        auto caret = [&] {
            if (auto* field = dynamic_cast<TextField*>(input.get())) return field->caretRect();
            return static_cast<TextView*>(input.get())->caretRect();
        };
        auto record = [&] {
            window->layoutTree();
            steps.push_back(Step{position(), caret()});
        };
        window->layoutTree();
        window->tap(input->convertPointTo(c.end, nullptr));
        record();
        using Move = View::CaretMove;
        for (const Move move : {Move::Left, Move::Left, Move::Left, Move::Right, Move::Home, Move::Right, Move::Right,
                                Move::Right, Move::End}) {
            window->moveCaret(move);
            record();
        }
        // Typed just before the NUL.
        for (const Move move : {Move::Home, Move::Right, Move::Right}) window->moveCaret(move);
        window->typeText("换");
        record();
        // A click into what shows for the NUL.
        const Rect atNul = steps.back().caret;
        window->tap(input->convertPointTo(Point{atNul.minX() + 8, atNul.midY()}, nullptr));
        record();
        auto r = std::make_unique<Renderer>(window->bounds().size, 2);
        r->render(*window);
        input->removeFromSuperview();
        return r;
    };
    std::vector<Step> withNul, replaced;
    const auto nulShot = edit(kWithNul, withNul);
    const auto replacedShot = edit(kWithReplacement, replaced);
    keepArtefact(*nulShot, std::string("nul_edited_in_a_") + c.name);
    ASSERT_EQ(withNul.size(), replaced.size());
    for (std::size_t i = 0; i < withNul.size(); ++i) {
        EXPECT_EQ(withNul[i].position, replaced[i].position) << "step " << i;
        EXPECT_EQ(withNul[i].caret, replaced[i].caret) << "step " << i;
    }
    EXPECT_EQ(withNul.front().position, 10u) << "a click right of the text: its end";
    EXPECT_EQ(withNul[1].position, 9u) << "left by one character";
    EXPECT_EQ(withNul[8].position, 3u) << "right over the NUL by one character";
    EXPECT_EQ(withNul[10].position, 3u) << "typed before the NUL";
    EXPECT_EQ(countDifferentPixels(*nulShot, *replacedShot), 0);
    EXPECT_TRUE(log.messages().empty()) << joined(log.messages());
}

INSTANTIATE_TEST_SUITE_P(Inputs, NulEdited, ::testing::ValuesIn(kNulEditCases),
                         [](const ::testing::TestParamInfo<NulEditCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace kest::test
