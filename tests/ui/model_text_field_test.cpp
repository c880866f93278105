#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_fixture.h"
#include "platform/ui/text_field.h"

namespace kest::test {

namespace {
class TextFieldRecorder : public TextFieldDelegate {
public:
    std::vector<std::string> log;
    bool allowBegin = true;
    bool allowEnd = true;
    std::size_t maxLength = 100;
    bool textFieldShouldBeginEditing(TextField&) override {
        log.push_back("shouldBegin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(TextField&) override { log.push_back("didBegin"); }
    bool textFieldShouldEndEditing(TextField&) override {
        log.push_back("shouldEnd");
        return allowEnd;
    }
    void textFieldDidEndEditing(TextField&) override { log.push_back("didEnd"); }
    bool textFieldShouldChangeCharacters(TextField& tf, TextRange r, const std::string& s) override {
        log.push_back("change " + std::to_string(r.location) + "," + std::to_string(r.length) + " '" + s + "'");
        return utf16Len(tf.committedText()) - r.length + utf16Len(s) <= maxLength;
    }
    bool textFieldShouldClear(TextField&) override {
        log.push_back("shouldClear");
        return true;
    }
    bool textFieldShouldReturn(TextField& tf) override {
        log.push_back("shouldReturn");
        tf.resignFirstResponder();
        return true;
    }
    static std::size_t utf16Len(const std::string& s) {
        std::size_t n = 0;
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
        return n;
    }
};
}  // namespace

class TextFieldModel : public UiModelTest {
protected:
    void SetUp() override {
        UiModelTest::SetUp();
        field = std::make_shared<TextField>(Rect{10, 100, 300, 40});
        field->setDelegate(&rec);
        field->setClearButtonMode(ViewMode::WhileEditing);
        field->addTarget([this] { changes.push_back(field->text()); }, ControlEvent::EditingChanged);
        window->addSubview(field);
    }
    TextFieldRecorder rec;
    std::shared_ptr<TextField> field;
    std::vector<std::string> changes;
};

TEST_F(TextFieldModel, DelegateOrderOverAnEditingSession) {
    tapView(field.get());
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(field->isEditing());
    window->typeText("北");
    window->typeText("京");
    window->pressBackspace();
    window->pressReturn();
    EXPECT_EQ(rec.log, (std::vector<std::string>{"shouldBegin", "didBegin", "change 0,0 '北'", "change 1,0 '京'",
                                                 "change 1,1 ''", "shouldReturn", "shouldEnd", "didEnd"}));
    EXPECT_EQ(field->text(), "北");
    EXPECT_EQ(changes, (std::vector<std::string>{"北", "北京", "北"}));
    EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(TextFieldModel, RefusalsAreHonoured) {
    rec.allowBegin = false;
    tapView(field.get());
    EXPECT_FALSE(field->isFirstResponder());
    rec.allowBegin = true;
    ASSERT_TRUE(field->becomeFirstResponder());
    rec.maxLength = 3;
    window->typeText("12");
    window->typeText("34");  // would make 4 characters
    EXPECT_EQ(field->text(), "12");
    EXPECT_EQ(changes.size(), 1u);
    rec.allowEnd = false;
    EXPECT_FALSE(field->resignFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    // Forced end of editing wins.
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(rec.log.back(), "didEnd");
}

TEST_F(TextFieldModel, MarkedTextShowsAndCommits) {
    ASSERT_TRUE(field->becomeFirstResponder());
    window->typeText("去");
    window->composeMarkedText("bei");
    EXPECT_TRUE(field->hasMarkedText());
    EXPECT_EQ(field->text(), "去bei");
    EXPECT_EQ(field->committedText(), "去");
    window->composeMarkedText("北");
    window->commitMarkedText();
    EXPECT_FALSE(field->hasMarkedText());
    EXPECT_EQ(field->text(), "去北");
    EXPECT_EQ(changes, (std::vector<std::string>{"去", "去bei", "去北", "去北"}));
    // should-change was asked for typed and committed text only.
    EXPECT_EQ(std::count_if(rec.log.begin(), rec.log.end(), [](auto& l) { return l.rfind("change", 0) == 0; }), 2);
}

TEST_F(TextFieldModel, ClearButtonShowsWhileEditingWithText) {
    field->setText("天津");
    field->layoutIfNeeded();
    EXPECT_TRUE(field->clearButton()->isHidden());
    ASSERT_TRUE(field->becomeFirstResponder());
    field->layoutIfNeeded();
    ASSERT_FALSE(field->clearButton()->isHidden());
    tapView(field->clearButton());
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(rec.log.back(), "shouldClear");
    EXPECT_EQ(changes, (std::vector<std::string>{""}));
    EXPECT_TRUE(field->isFirstResponder());
}

TEST_F(TextFieldModel, OnlyOneFirstResponderAndTypingWithoutOneFails) {
    auto other = std::make_shared<TextField>(Rect{10, 200, 300, 40});
    window->addSubview(other);
    EXPECT_FALSE(window->typeText("x"));
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(other->becomeFirstResponder());
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(rec.log.back(), "didEnd");
    other->removeFromSuperview();
    EXPECT_EQ(View::currentFirstResponder(), nullptr);
    field->setPlaceholder("输入站名");
    EXPECT_EQ(field->visibleText(), "输入站名");
}

// The delegate closes the field's screen on return: the field is taken out of
// the window and its last outside reference let go while it handles the key.
TEST_F(TextFieldModel, AFieldReleasedByItsReturnHandlerFinishesHandlingTheKey) {
    struct Closer : TextFieldDelegate {
        std::shared_ptr<TextField> owned;
        std::weak_ptr<TextField> watched;
        bool aliveAfterRelease = false;
        bool textFieldShouldReturn(TextField& tf) override {
            tf.resignFirstResponder();
            tf.removeFromSuperview();
            owned.reset();
            aliveAfterRelease = !watched.expired();
            return true;
        }
    } closer;
    auto closing = std::make_shared<TextField>(Rect{10, 200, 300, 40});
    closer.owned = closing;
    closer.watched = closing;
    closing->setDelegate(&closer);
    int exits = 0;
    closing->addTarget([&exits] { ++exits; }, ControlEvent::EditingDidEndOnExit);
    window->addSubview(closing);
    ASSERT_TRUE(closing->becomeFirstResponder());
    closing.reset();

    EXPECT_TRUE(window->pressReturn());
    EXPECT_TRUE(closer.aliveAfterRelease);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(closer.watched.expired());
    EXPECT_EQ(View::currentFirstResponder(), nullptr);
}

}  // namespace kest::test
