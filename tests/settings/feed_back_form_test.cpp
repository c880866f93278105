// The feedback form tried as a new user would: typing, the refusal of a
// text of spaces, a submit from a pushed form, a correction, the form that
// the side menu opens, a store that cannot be written, the shift while
// typing, text that runs past either input kept inside its box's border, a
// click anywhere in an input's box editing that input, and the footer's web
// site and mailbox opening as links.

#include "tests/support/settings_fixture.h"

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/renderer.h"
#include "platform/ui/rich_text_label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_metrics.h"
#include "settings/feed_back_view_controller.h"
#include "tests/support/failing_writes.h"

namespace kest::testing {
namespace feed_back_form_test {

class FeedBackFormTest : public SettingsTest {
protected:
    std::shared_ptr<FeedBackViewController> openPushed(std::optional<std::string> correction = std::nullopt) {
        auto form = std::make_shared<FeedBackViewController>();
        if (correction) form->setCorrectString(*correction);
        return push(form);
    }

    // Opens the form as a person does: the side menu, then 反馈.
    void openFromSideMenu(CustomNavigationController*& centre, FeedBackViewController*& form) {
        deck().openLeftView(true);
        advance(0.5);
        tapView(app->leftViewController()->feedbackButton().get());
        run("wait 0.5");
        centre = dynamic_cast<CustomNavigationController*>(deck().centerController().get());
        ASSERT_TRUE(centre);
        form = dynamic_cast<FeedBackViewController*>(centre->topViewController());
        ASSERT_TRUE(form);
    }

    // The form opened from the side menu of a freshly launched home (null
    // when it did not open).
    FeedBackViewController* launchAndOpenFromSideMenu() {
        launchSettingsHome();
        CustomNavigationController* centre = nullptr;
        FeedBackViewController* form = nullptr;
        openFromSideMenu(centre, form);
        return form;
    }

    // Types into the text box (as a person: a tap, then the keys).
    void typeText(FeedBackViewController& form, const std::string& text) {
        tapView(form.feedBackView().get());
        run("type \"" + text + "\"");
    }

    void submit() {
        run("tap-text 提交");
        run("wait 0.5");
    }

    // Clicks the footer where it shows `shown`, as a person clicks a link:
    // on the text itself, found in the footer's layout.
    void clickFooterText(FeedBackViewController& form, const std::string& shown) {
        window().layoutTree();
        auto* label = dynamic_cast<RichTextLabel*>(static_cast<View*>(form.footerView().get()));
        ASSERT_TRUE(label) << "the footer has no links";
        RichTextLabel& footer = *label;
        const Rect b = footer.bounds();
        std::optional<Point> where;
        // The link of `shown`: the key of the run that holds its text.
        const std::size_t at = footer.plainText().find(shown);
        ASSERT_NE(at, std::string::npos) << shown;
        std::optional<std::string> key;
        for (const RichTextRun& run : footer.richText().runs)
            if (run.href && at >= run.start && at < run.start + run.length) key = run.href;
        ASSERT_TRUE(key) << shown << " is no link";
        for (double y = 1; y < b.height() && !where; y += 2)
            for (double x = 1; x < b.width() && !where; x += 2)
                if (footer.linkAt(Point{x, y}) == key) where = Point{x + 2, y + 2};
        ASSERT_TRUE(where) << shown;
        window().tap(footer.convertPointTo(*where, nullptr));
        run("wait 0.5");
    }

    // The window drawn at `scale`, kept as NAME.png among the shots.
    std::unique_ptr<Renderer> render(double scale, const std::string& name) {
        window().layoutTree();
        auto r = std::make_unique<Renderer>(window().bounds().size, scale);
        r->render(window());
        EXPECT_TRUE(r->writePng(shotsDirectory() / (name + ".png")));
        return r;
    }

    // An input's box in pixels: its frame rounded out, [x0, x1) x [y0, y1),
    // and the white inside its border as `empty` draws it, [left, right] x
    // [top, bottom], found from each side inward across the middle.
    struct PixelBox {
        int x0, y0, x1, y1, left, top, right, bottom;
    };
    static PixelBox boxIn(const Renderer& empty, const Rect& frame) {
        const unsigned white = 0xffffffffu;
        const double s = empty.scale();
        PixelBox b{};
        b.x0 = int(std::floor(frame.minX() * s));
        b.y0 = int(std::floor(frame.minY() * s));
        b.x1 = int(std::ceil(frame.maxX() * s));
        b.y1 = int(std::ceil(frame.maxY() * s));
        const int midX = (b.x0 + b.x1) / 2, midY = (b.y0 + b.y1) / 2;
        for (b.top = b.y0; b.top < midY && empty.pixel(midX, b.top) != white;) ++b.top;
        for (b.bottom = b.y1 - 1; b.bottom > midY && empty.pixel(midX, b.bottom) != white;) --b.bottom;
        for (b.left = b.x0; b.left < midX && empty.pixel(b.left, midY) != white;) ++b.left;
        for (b.right = b.x1 - 1; b.right > midX && empty.pixel(b.right, midY) != white;) --b.right;
        return b;
    }

    // The pixels where `after` differs from `empty`: around the box, on its
    // border's top rows, bottom rows, and left and right columns.
    using Changes = std::map<std::string, int>;
    static Changes noChanges() { return {{"around", 0}, {"top", 0}, {"bottom", 0}, {"sides", 0}}; }
    static Changes changes(const Renderer& empty, const Renderer& after, const Rect& frame) {
        const PixelBox b = boxIn(empty, frame);
        Changes changed = noChanges();
        for (int y = 0; y < empty.pixelHeight(); ++y) {
            for (int x = 0; x < empty.pixelWidth(); ++x) {
                if (empty.pixel(x, y) == after.pixel(x, y)) continue;
                if (x < b.x0 || x >= b.x1 || y < b.y0 || y >= b.y1)
                    ++changed["around"];
                else if (y < b.top)
                    ++changed["top"];
                else if (y > b.bottom)
                    ++changed["bottom"];
                else if (x < b.left || x > b.right)
                    ++changed["sides"];
            }
        }
        return changed;
    }

    // The form drawn empty at 2 and at a window's 1.5, with the box of
    // `frame` (in window points) checked to have a thin border all round.
    std::vector<std::unique_ptr<Renderer>> renderEmpty(const Rect& frame, const std::string& name) {
        std::vector<std::unique_ptr<Renderer>> empty;
        empty.push_back(render(2, name));
        empty.push_back(render(1.5, name + "_150"));
        for (const auto& r : empty) {
            const PixelBox b = boxIn(*r, frame);
            for (int thickness : {b.top - b.y0, b.y1 - 1 - b.bottom, b.left - b.x0, b.x1 - 1 - b.right}) {
                EXPECT_GE(thickness, 2) << "at " << r->scale();
                EXPECT_LE(thickness, 4) << "at " << r->scale();
            }
        }
        return empty;
    }

    // The form as it now shows, at the scales of `empty`, changes nothing
    // around the box of `frame` nor on its border.
    void expectInsideTheBox(const std::vector<std::unique_ptr<Renderer>>& empty, const Rect& frame,
                            const std::string& name) {
        SCOPED_TRACE(name);
        for (const auto& before : empty) {
            const double s = before->scale();
            EXPECT_EQ(changes(*before, *render(s, name + (s == 2 ? "" : "_150")), frame), noChanges()) << "at " << s;
        }
    }

    // The box drawn behind `input`: the input background under its centre,
    // in window points.
    static std::optional<Rect> boxBehind(FeedBackViewController& form, const View& input) {
        const Rect inputFrame = input.convertRectTo(input.bounds(), nullptr);
        std::optional<Rect> box;
        for (const ViewPtr& v : form.view()->subviews()) {
            const auto* image = dynamic_cast<const ImageView*>(v.get());
            if (!image || image->image().name != "bg_input_sl.png") continue;
            const Rect r = image->convertRectTo(image->bounds(), nullptr);
            if (r.contains(inputFrame.center())) box = r;
        }
        return box;
    }

    // Taps the only button of the alert on screen after checking its message.
    void answerAlert(const std::string& message) {
        auto alert = lastAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), message);
        run("tap-text 好的");
        run("wait 0.5");
    }
};

TEST_F(FeedBackFormTest, SpacesOnlyAreRefusedAndSpacedWordsArriveAsTyped) {
    launchSettingsHome();
    auto form = openPushed();
    run("expect-text 意见反馈");
    run("expect-text 您遇到的问题或者改进意见：");
    run("expect-text 方便我们给您答复");
    typeText(*form, "   ");
    submit();
    run("expect-text 您还没有输入建议!!!");
    EXPECT_TRUE(site.feedbackLines().empty());
    EXPECT_TRUE(storedLines().empty());
    run("wait 2");
    EXPECT_FALSE(form->tipHUD()->isShowing()) << "the tip goes after 1.5 s";
    EXPECT_EQ(nav->topViewController(), form.get()) << "the form stays";

    form->feedBackView()->setText("");
    typeText(*form, "早上 8 点 的 车 太 挤");
    tapView(form->contactView().get());
    run("type 13800000000");
    form->view()->endEditing(true);
    run("wait 0.5");
    // The separator line runs clear of both inputs.
    const View* separator = nullptr;
    for (const ViewPtr& v : form->view()->subviews())
        if (auto* image = dynamic_cast<const ImageView*>(v.get()); image && image->image().name == "feedbackLine.png")
            separator = image;
    ASSERT_TRUE(separator);
    for (const View* input :
         {static_cast<const View*>(form->feedBackView().get()), static_cast<const View*>(form->contactView().get())})
        EXPECT_FALSE(separator->frame().intersects(input->frame()));
    keepShot("feedback_form");
    submit();
    answerAlert(FeedBackViewController::kThanks);
    const auto lines = site.feedbackLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(textField(lines[0]), "早上 8 点 的 车 太 挤");
    EXPECT_EQ(split(lines[0], "|")[1], "13800000000");
    EXPECT_TRUE(storedLines().empty()) << "accepted";
    EXPECT_NE(nav->topViewController(), form.get()) << "a pushed form pops";
}

TEST_F(FeedBackFormTest, ACorrectionFormSendsItsTextAndALineBreakIsText) {
    launchSettingsHome();
    auto form = openPushed(std::string("[演示市]  [人民广场] - [外滩]"));
    EXPECT_EQ(form->title(), FeedBackViewController::kCorrectionTitle);
    run("expect-text 方案纠错");
    submit();
    answerAlert(FeedBackViewController::kThanks);
    auto lines = site.feedbackLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(textField(lines[0]), "[演示市]  [人民广场] - [外滩]");

    auto breaks = openPushed();
    breaks->feedBackView()->setText("\n\n");
    submit();
    answerAlert(FeedBackViewController::kThanks);
    lines = site.feedbackLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(textField(lines[1]), "\n\n");
}

TEST_F(FeedBackFormTest, FromTheSideMenuTheMenuOpensAndTheFormStays) {
    launchSettingsHome();
    CustomNavigationController* centre = nullptr;
    FeedBackViewController* form = nullptr;
    ASSERT_NO_FATAL_FAILURE(openFromSideMenu(centre, form));
    EXPECT_TRUE(deck().isSideClosed());
    typeText(*form, "希望增加夜班车");
    submit();
    answerAlert(FeedBackViewController::kThanks);
    run("wait 0.5");
    EXPECT_TRUE(deck().isLeftOpen()) << "the side menu opens";
    EXPECT_EQ(centre->topViewController(), form) << "the form stays behind it";
    EXPECT_EQ(form->feedBackView()->text(), "希望增加夜班车");
    EXPECT_EQ(site.feedbackLines().size(), 1u);
}

// The box edits as a desktop text box: the caret keys move where typing goes,
// and a click in the text puts the caret under it; what is sent is what shows.
TEST_F(FeedBackFormTest, TheBoxEditsAtItsCaret) {
    FeedBackViewController* form = launchAndOpenFromSideMenu();
    ASSERT_TRUE(form);
    TextView& box = *form->feedBackView();
    typeText(*form, "末班车");
    for (const char* line : {"key home", "type 2路", "key end", "key left", "type 的"}) run(line);
    EXPECT_EQ(box.text(), "2路末班的车");
    run("key end");
    run("key return");
    run("type 太晚");
    // A click just after 末 on the first line, then the word goes in there.
    box.setCaretPosition(3);
    const Rect afterMo = box.caretRect();
    box.setCaretPosition(0);
    window().layoutTree();
    window().tap(box.convertPointTo(Point{afterMo.minX() + 2, afterMo.midY()}, nullptr));
    EXPECT_EQ(box.caretPosition(), 3u);
    run("type 一");
    EXPECT_EQ(box.text(), "2路末一班的车\n太晚");
    keepShot("feedback_box_edited_at_its_caret");
    submit();
    answerAlert(FeedBackViewController::kThanks);
    const auto lines = site.feedbackLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(textField(lines[0]), "2路末一班的车\n太晚");
}

// More lines than the box holds: those scrolled out of it stay inside it and
// inside its border, as a desktop text box clips its text within its frame:
// with the caret on the last line (the first line half out at the top),
// moved back to the first (the lines below running on past the bottom), and
// with all of it selected, scrolled to the end and wheeled back to the top.
// Nothing outside the box's frame changes, nor any pixel of the rows and
// columns that its border (bg_input_sl) takes in the empty form, at 2 and at
// a window's 1.5.
TEST_F(FeedBackFormTest, LinesScrolledOutOfTheBoxCoverNeitherItsBorderNorWhatLiesAround) {
    FeedBackViewController* form = launchAndOpenFromSideMenu();
    ASSERT_TRUE(form);
    TextView& box = *form->feedBackView();
    tapView(&box);
    run("wait 0.5");
    const Rect frame = box.convertRectTo(box.bounds(), nullptr);
    const auto empty = renderEmpty(frame, "feedback_box_empty");

    for (int n = 1; n <= 10; ++n) {
        if (n > 1) run("key return");
        run("type line" + std::to_string(n));
    }
    ASSERT_GT(box.contentSize().height, frame.height() * 1.5) << "the lines fit: nothing scrolls";
    ASSERT_GT(box.contentOffset().y, 0) << "the box keeps the caret in view";
    expectInsideTheBox(empty, frame, "feedback_box_caret_at_the_end");

    for (int n = 0; n < 10; ++n) run("key up");
    EXPECT_EQ(box.caretPosition(), 0u);
    EXPECT_EQ(box.contentOffset().y, 0) << "the first line is in view again";
    expectInsideTheBox(empty, frame, "feedback_box_caret_at_the_top");

    // All selected: the box scrolls to the end, the selection running on
    // above it; wheeled back to the top, the selection runs on below it.
    run("key ctrl+a");
    ASSERT_TRUE(box.hasSelectedText());
    ASSERT_GT(box.contentOffset().y, 0);
    expectInsideTheBox(empty, frame, "feedback_box_all_selected_at_the_end");
    window().layoutTree();
    ASSERT_TRUE(WheelScrollable::scrollWheel(window(), frame.center(), Point{0, -box.contentOffset().y}));
    EXPECT_EQ(box.contentOffset().y, 0);
    ASSERT_TRUE(box.hasSelectedText());
    expectInsideTheBox(empty, frame, "feedback_box_all_selected_at_the_top");
}

// A contact longer than its box: its end with the caret after it, while
// typing, and its start at rest stay inside the box's border, which the
// field's text leaves as far on the right as on the left.
TEST_F(FeedBackFormTest, ALongContactStaysInsideItsBoxsBorder) {
    FeedBackViewController* form = launchAndOpenFromSideMenu();
    ASSERT_TRUE(form);
    TextField& field = *form->contactView();
    window().layoutTree();
    const std::optional<Rect> box = boxBehind(*form, field);
    ASSERT_TRUE(box);
    const Rect frame = *box;
    const auto empty = renderEmpty(frame, "feedback_contact_empty");
    tapView(&field);
    run("type 13800000000@mail.example.invalid.a.long.address");
    ASSERT_TRUE(field.isEditing());
    ASSERT_GT(TextMetrics::width(field.text(), field.font()), frame.width()) << "the contact fits its box";
    // The placeholder's place is white while something is typed.
    expectInsideTheBox(empty, frame, "feedback_contact_caret_at_the_end");
    run("key home");
    expectInsideTheBox(empty, frame, "feedback_contact_caret_at_the_start");
    field.resignFirstResponder();
    expectInsideTheBox(empty, frame, "feedback_contact_at_rest");
}

// A click anywhere inside an input's drawn box, while the other input has
// the focus, gives the focus to the input in the box, and the next typed text
// lands there: in the contact box's first points on the left, near its other
// edges and at its corners, and in the text box near its edges. A click just
// outside the contact box gives it nothing. The contact's text keeps its
// margin inside the border on either side.
TEST_F(FeedBackFormTest, AClickAnywhereInsideAnInputsBoxEditsThatInput) {
    FeedBackViewController* form = launchAndOpenFromSideMenu();
    ASSERT_TRUE(form);
    TextView& text = *form->feedBackView();
    TextField& contact = *form->contactView();
    window().layoutTree();
    const std::optional<Rect> textBox = boxBehind(*form, text);
    const std::optional<Rect> contactBox = boxBehind(*form, contact);
    ASSERT_TRUE(textBox);
    ASSERT_TRUE(contactBox);
    const Rect shown = contact.convertRectTo(contact.textRect(), nullptr);
    EXPECT_EQ(shown.minX(), contactBox->minX() + 5) << "the contact's text starts where it did";
    EXPECT_EQ(shown.maxX(), contactBox->maxX() - 5) << "the contact's text stops as far inside on the right";

    enum class Aim { Text, Contact, LeftOfContact };
    struct Case {
        const char* name;
        Aim aim;
        // Where the click falls: the box's left (0) to right (1), top (0) to
        // bottom (1), then moved by `dx`, `dy` points.
        double fx, fy, dx, dy;
    };
    const Case cases[] = {
        {"contact_left_1", Aim::Contact, 0, 0.5, 1, 0},
        {"contact_left_4", Aim::Contact, 0, 0.5, 4, 0},
        {"contact_top_left", Aim::Contact, 0, 0, 1, 1},
        {"contact_bottom_left", Aim::Contact, 0, 1, 2, -1},
        {"contact_top", Aim::Contact, 0.5, 0, 0, 1},
        {"contact_bottom", Aim::Contact, 0.5, 1, 0, -1},
        {"contact_right", Aim::Contact, 1, 0.5, -1, 0},
        {"contact_top_right", Aim::Contact, 1, 0, -2, 1},
        {"text_left", Aim::Text, 0, 0.5, 1, 0},
        {"text_bottom_right", Aim::Text, 1, 1, -1, -1},
        {"left_of_contact", Aim::LeftOfContact, 0, 0.5, -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool intoText = c.aim == Aim::Text;
        const Rect box = intoText ? *textBox : *contactBox;
        text.setText("");
        contact.setText("");
        // The focus starts in the other input.
        tapView(intoText ? static_cast<const View*>(&contact) : static_cast<const View*>(&text));
        ASSERT_TRUE(intoText ? contact.isFirstResponder() : text.isFirstResponder());
        const Point at{box.minX() + c.fx * box.width() + c.dx, box.minY() + c.fy * box.height() + c.dy};
        window().layoutTree();
        window().tap(at);
        loop.runPending();
        const int typed = driver.run("type 13800000000");
        if (c.aim != Aim::LeftOfContact) {
            EXPECT_EQ(typed, HeadlessDriver::kOk) << driver.lastError();
        }
        switch (c.aim) {
            case Aim::Text:
                EXPECT_TRUE(text.isFirstResponder());
                EXPECT_EQ(text.text(), "13800000000");
                EXPECT_EQ(contact.text(), "");
                break;
            case Aim::Contact:
                EXPECT_TRUE(contact.isFirstResponder());
                EXPECT_EQ(contact.text(), "13800000000");
                EXPECT_EQ(text.text(), "");
                break;
            case Aim::LeftOfContact:
                // The background ends editing: the typed text goes nowhere.
                EXPECT_NE(typed, HeadlessDriver::kOk) << "typing reached a field";
                EXPECT_FALSE(contact.isFirstResponder());
                EXPECT_FALSE(text.isFirstResponder());
                EXPECT_EQ(contact.text(), "");
                EXPECT_EQ(text.text(), "");
                break;
        }
        keepShot(std::string("feedback_click_") + c.name);
    }
}

TEST_F(FeedBackFormTest, AStoreThatCannotBeWrittenShowsTheFailureAndKeepsTheText) {
    launchSettingsHome();
    auto form = openPushed();
    typeText(*form, "车站没有遮雨棚");
    {
        FailingWrites failing(1);  // the disk takes no write at all
        submit();
        answerAlert(FeedBackViewController::kStoreFailed);
    }
    EXPECT_EQ(nav->topViewController(), form.get());
    EXPECT_EQ(form->feedBackView()->text(), "车站没有遮雨棚");
    EXPECT_TRUE(site.feedbackLines().empty());
}

TEST_F(FeedBackFormTest, TheBusyOverlayShowsWhileThePostWaitsForTheServer) {
    launchSettingsHome();
    site.setFeedbackReply(FakeMobileSite::Feedback::Hang);
    auto form = openPushed();
    typeText(*form, "慢慢来");
    run("tap-text 提交");
    ASSERT_TRUE(site.waitForHeld(1));
    run("wait 0.5");
    EXPECT_TRUE(form->isSubmitting());
    EXPECT_TRUE(form->tipHUD()->isShowing());
    EXPECT_FALSE(lastAlert()) << "the thanks wait for the posts";
    site.release();
    run("wait 0.5");
    EXPECT_FALSE(form->isSubmitting());
    answerAlert(FeedBackViewController::kThanks);
}

TEST_F(FeedBackFormTest, WithAPhysicalKeyboardTheFormStaysWhereItIsWhileTyping) {
    launchSettingsHome();
    auto form = openPushed();
    const double rest = form->view()->frame().origin.y;
    tapView(form->feedBackView().get());
    run("type \"站牌写错了\"");
    run("wait 0.5");
    EXPECT_EQ(form->view()->frame().origin.y, rest);
    tapView(form->contactView().get());
    run("wait 0.5");
    EXPECT_EQ(form->view()->frame().origin.y, rest);
    EXPECT_TRUE(form->contactView()->isFirstResponder()) << "the second click lands on the field it aimed at";
    run("shot feedback_typing_with_a_physical_keyboard");
}

TEST_F(FeedBackFormTest, TheFormRisesFiftyPointsWhileAnInputHasTheFocus) {
    // A phone's on-screen keyboard covers the bottom of the screen.
    Keyboard::setCoveredHeight(216);
    launchSettingsHome();
    auto form = openPushed();
    const double rest = form->view()->frame().origin.y;
    tapView(form->feedBackView().get());
    run("wait 0.5");
    EXPECT_EQ(form->view()->frame().origin.y, rest + FeedBackViewController::kShift);
    tapView(form->contactView().get());
    run("wait 0.5");
    EXPECT_EQ(form->view()->frame().origin.y, rest + FeedBackViewController::kShift) << "moving the focus leaves it up";
    // A tap on the background ends editing; the form is back 0.4 s later.
    window().layoutTree();
    const Rect footer = form->footerView()->convertRectTo(form->footerView()->bounds(), nullptr);
    run("tap 300 " + std::to_string(int(footer.origin.y + footer.size.height + 20)));
    run("wait 0.5");
    EXPECT_EQ(form->view()->frame().origin.y, rest);
    // Focus changes quicker than the shifts: the last one wins, as typed.
    tapView(form->feedBackView().get());
    tapView(form->contactView().get());
    form->view()->endEditing(true);
    run("wait 0.5");
    EXPECT_EQ(form->view()->frame().origin.y, rest);
}

TEST_F(FeedBackFormTest, TheFootersWebSiteAndMailboxOpenAsLinks) {
    launchSettingsHome();
    auto form = openPushed();
    EXPECT_EQ(form->footerView()->visibleText(),
              "您也可以通过以下方式提供您宝贵的意见\n\n[官方网站]\twww.kest.invalid\n[联系邮箱]\tservice@kest.invalid\n"
              "[QQ客服]\t\t800012345\n[QQ交流群]\t213456789");
    keepShot("feedback_footer_links");
    struct Case {
        const char* shown;    // what the footer shows
        const char* address;  // what a click opens
        const char* named;    // what the alert names when nothing opens it
    };
    for (const Case& c : {Case{"www.kest.invalid", "https://www.kest.invalid", "https://www.kest.invalid"},
                          Case{"service@kest.invalid", "mailto:service@kest.invalid", "service@kest.invalid"}}) {
        SCOPED_TRACE(c.shown);
        externallyOpened.clear();
        clickFooterText(*form, c.shown);
        EXPECT_EQ(externallyOpened, std::vector<std::string>{c.address});
        EXPECT_FALSE(lastAlert());

        // A desktop with no browser or mail program: the alert of every link names the address.
        Application::shared().setExternalOpener([](const std::string&) { return false; });
        clickFooterText(*form, c.shown);
        auto alert = lastAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "无法打开链接");
        EXPECT_NE(alert->message().find(c.named), std::string::npos) << alert->message();
        keepShot(std::string("feedback_footer_link_failed_") + (c.address[0] == 'm' ? "mail" : "site"));
        run("tap-text 确定");
        run("wait 0.5");
        Application::shared().setExternalOpener([this](const std::string& url) {
            externallyOpened.push_back(url);
            return true;
        });
    }
    // The QQ numbers stay text: no link covers them.
    auto* label = dynamic_cast<RichTextLabel*>(static_cast<View*>(form->footerView().get()));
    ASSERT_TRUE(label);
    const RichText& footer = label->richText();
    for (const char* number : {"800012345", "213456789"}) {
        const std::size_t at = footer.plain.find(number);
        ASSERT_NE(at, std::string::npos) << number;
        for (const RichTextRun& run : footer.runs) {
            if (at >= run.start && at < run.start + run.length) {
                EXPECT_FALSE(run.href) << number;
            }
        }
    }
    EXPECT_EQ(nav->topViewController(), form.get());
}

}  // namespace feed_back_form_test
}  // namespace kest::testing
