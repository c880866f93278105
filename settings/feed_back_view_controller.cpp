#include "settings/feed_back_view_controller.h"

#include "platform/foundation/log.h"
#include "platform/services/analytics.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/animation.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/font.h"
#include "platform/ui/image_view.h"
#include "settings/feed_back_control.h"
#include "settings/settings_info.h"
#include "shell/app_delegate.h"
#include "shell/custom_navigation_controller.h"
#include "shell/outside_link.h"
#include "shell/registry.h"

namespace kest {

namespace {

const Color kCaptionColor = Color::rgb255(0, 51, 89);

std::shared_ptr<Label> caption(Rect frame, const char* text) {
    auto label = std::make_shared<Label>(frame);
    label->setText(text);
    label->setFont(Font::systemFont(13));
    label->setTextColor(kCaptionColor);
    label->setBackgroundColor(Color::clear());
    return label;
}

// The border that the inputs' background draws inside its frame (the
// outline of bg_input_sl): the text box's text is clipped within it.
constexpr double kInputBorder = 1;
// Between the contact box's edge and its text, on the left and the right.
constexpr double kContactMargin = 5;

// One side's margin inside the contact field: it takes no click, so a click
// on it lands on the field.
ViewPtr contactMargin(double height) {
    auto margin = std::make_shared<View>(Rect{0, 0, kContactMargin, height});
    margin->setUserInteractionEnabled(false);
    return margin;
}

std::shared_ptr<ImageView> inputBackground(Rect frame) {
    auto image = std::make_shared<ImageView>(frame);
    image->setImage(ImageRef::named("bg_input_sl.png").stretchable(5, 5));
    return image;
}

// The footer's link keys. The markup carries these, not the addresses, so
// that no Info value is read as markup.
constexpr const char* kSiteLink = "site";
constexpr const char* kMailLink = "mail";
// Inside the footer's frame, where a text view's text starts.
constexpr double kFooterPadding = 8;

// The footer: the web site and the mailbox as links to their keys.
std::string footerMarkup() {
    auto text = [](const std::string& t) { return RichTextLabel::escaped(t); };
    auto link = [&text](const char* key, const std::string& shown) {
        return std::string("<a href='") + key + "'>" + text(shown) + "</a>";
    };
    return "您也可以通过以下方式提供您宝贵的意见\n\n[官方网站]\t" + link(kSiteLink, SettingsInfo::companySiteShown()) +
           "\n[联系邮箱]\t" + link(kMailLink, SettingsInfo::feedbackMail()) + "\n[QQ客服]\t\t" +
           text(SettingsInfo::serviceQQ()) + "\n[QQ交流群]\t" + text(SettingsInfo::qqGroup());
}

// The address a footer link opens; "" for an unknown key.
std::string footerLink(const std::string& key) {
    if (key == kSiteLink) return SettingsInfo::companySite();
    if (key == kMailLink) return "mailto:" + SettingsInfo::feedbackMail();
    return {};
}

// Nothing but spaces (U+0020): the form takes it as empty.
bool onlySpaces(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

}  // namespace

FeedBackViewController::~FeedBackViewController() {
    if (feedBackView_) feedBackView_->setTextViewDelegate(nullptr);
    if (contactView_) contactView_->setDelegate(nullptr);
}

std::string FeedBackViewController::footerText() { return RichTextLabel::parse(footerMarkup()).plain; }

void FeedBackViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    View& root = *view();
    setTitle(kTitle);
    root.setBackgroundColor(Color::rgb255(240, 240, 240));
    const double w = root.bounds().width() - 40;

    auto submit = Button::withType(ButtonType::Custom, Rect{0, 0, 42, 31});
    submit->setTitle(kSubmitTitle);
    submit->setFont(Font::systemFont(14));
    submit->setBackgroundImage(ImageRef::named("btn_text.png"));
    submit->setBackgroundImage(ImageRef::named("btn_text_on.png"), ControlState::Highlighted);
    std::weak_ptr<ViewController> weak = weak_from_this();
    submit->addTarget(
        [weak] {
            if (auto self = std::static_pointer_cast<FeedBackViewController>(weak.lock())) self->submitFeedBack();
        },
        ControlEvent::TouchUpInside);
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(submit));

    // Under the navigation bar: lower, it would run behind the text box.
    auto line = std::make_shared<ImageView>(Rect{0, 0, root.bounds().width(), 1});
    line->setImage(ImageRef::named("feedbackLine.png"));
    line->setContentMode(ContentMode::Bottom);
    root.addSubview(line);

    if (!feedBackLabel_) {
        feedBackLabel_ = caption(Rect{20, 5, w, 30}, "您遇到的问题或者改进意见：");
        root.addSubview(feedBackLabel_);
    }
    if (!feedBackView_) {
        // The box drawn is the text view's frame: a click anywhere in it edits.
        const Rect box{20, 35, w, 121};
        root.addSubview(inputBackground(box));
        feedBackView_ = std::make_shared<TextView>(box);
        feedBackView_->setFont(Font::systemFont(15));
        feedBackView_->setBackgroundColor(Color::clear());
        feedBackView_->setBorderInsets(EdgeInsets{kInputBorder, kInputBorder, kInputBorder, kInputBorder});
        feedBackView_->setTextViewDelegate(this);
        root.addSubview(feedBackView_);
        if (correctString_) {
            feedBackView_->setText(*correctString_);
            setTitle(kCorrectionTitle);
        }
    }
    if (!contactLabel_) {
        contactLabel_ = caption(Rect{20, 156, w, 30}, "您的手机号码、邮箱或者QQ：");
        root.addSubview(contactLabel_);
    }
    if (!contactView_) {
        // The field is the whole box, so a click anywhere in the box edits
        // it; its text keeps clear of the border by the margins it holds.
        const Rect box{20, 186, w, 30};
        root.addSubview(inputBackground(box));
        contactView_ = std::make_shared<TextField>(box);
        contactView_->setPlaceholder("方便我们给您答复");
        contactView_->setFont(Font::systemFont(14));
        contactView_->setContentVerticalAlignment(ContentVerticalAlignment::Center);
        contactView_->setBackgroundColor(Color::clear());
        contactView_->setLeftView(contactMargin(box.height()));
        contactView_->setLeftViewMode(ViewMode::Always);
        contactView_->setRightView(contactMargin(box.height()));
        contactView_->setRightViewMode(ViewMode::Always);
        contactView_->setDelegate(this);
        root.addSubview(contactView_);
    }

    // The text of a read-only text view at (10, 216, w, 180).
    footerView_ = std::make_shared<RichTextLabel>(
        Rect{10 + kFooterPadding, 216 + kFooterPadding, w - 2 * kFooterPadding, 180 - 2 * kFooterPadding});
    footerView_->setFont(Font::systemFont(13));
    footerView_->setTextColor(kCaptionColor);
    footerView_->setBackgroundColor(Color::clear());
    footerView_->setText(footerMarkup());
    // Holds nothing of the form: the address comes from the key alone.
    footerView_->setLinkHandler([](const std::string& key) {
        const std::string url = footerLink(key);
        if (!url.empty()) OutsideLink::open(url);
    });
    root.addSubview(footerView_);
}

void FeedBackViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    Analytics::beginLogPageView(kPageView);
}

void FeedBackViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    Analytics::endLogPageView(kPageView);
}

void FeedBackViewController::touchesEnded(const Touch& t) {
    CustomViewController::touchesEnded(t);
    if (feedBackView_) feedBackView_->resignFirstResponder();
    if (contactView_) contactView_->resignFirstResponder();
}

// ---- submit ---------------------------------------------------------------------------------

void FeedBackViewController::submitFeedBack() {
    if (submitting_ || !isViewLoaded()) return;
    if (!tipHUD_) {
        tipHUD_ = std::make_shared<ProgressHud>(view()->bounds());
        view()->addSubview(tipHUD_);
        Rect f = tipHUD_->frame();
        f.origin.y = 100;
        f.size.height = 200;
        tipHUD_->setFrame(f);
    }
    feedBackView_->resignFirstResponder();
    contactView_->resignFirstResponder();

    const std::string text = feedBackView_->text();
    if (onlySpaces(text)) {
        tipHUD_->setMode(ProgressHudMode::CustomView);
        tipHUD_->setCustomView(std::make_shared<ImageView>(ImageRef::named("37x-UnCheckmark.png")));
        tipHUD_->setLabelText(kEmptyTip);
        tipHUD_->show(true);
        tipHUD_->hide(true, 1.5);
        return;
    }

    FeedBack feedBack;
    feedBack.feedBackContent = text;
    feedBack.feedBackContract = contactView_->text();
    feedBack.feedBackVersion = Registry::info(InfoKey::kShortVersion);
    if (AppDelegate* app = AppDelegate::shared()) feedBack.feedBackCityName = app->currentCity().value_or("");

    // The posts wait for the server, one line after another: off the main
    // thread, behind the busy overlay.
    submitting_ = true;
    tipHUD_->setMode(ProgressHudMode::Indeterminate);
    tipHUD_->setCustomView(nullptr);
    tipHUD_->setLabelText("");
    tipHUD_->show(true);
    auto self = std::static_pointer_cast<FeedBackViewController>(shared_from_this());
    runDetached<FeedBackViewController>(self, [feedBack](FeedBackViewController& form) {
        const bool stored = FeedBackControl::postFeedBack(feedBack);
        std::weak_ptr<ViewController> weak = form.weak_from_this();
        MainQueue::async([weak, stored] {
            if (auto s = std::static_pointer_cast<FeedBackViewController>(weak.lock())) s->submitted(stored);
        });
    });
}

void FeedBackViewController::submitted(bool stored) {
    submitting_ = false;
    if (tipHUD_) tipHUD_->hide(true);
    AlertView::make("", stored ? kThanks : kStoreFailed, nullptr, std::string("好的"))->show();
    if (stored) leave();
}

void FeedBackViewController::leave() {
    NavigationController* nav = navigationController();
    if (!nav) return;
    if (nav->viewControllers().size() < 2) {
        if (auto* custom = dynamic_cast<CustomNavigationController*>(nav)) custom->toggleLeftView();
    }
    if (auto* custom = dynamic_cast<CustomNavigationController*>(nav))
        custom->popViewController(true);
    else
        nav->popViewController(true);
}

// ---- shifting while typing ------------------------------------------------------------------

void FeedBackViewController::textViewDidBeginEditing(TextView& /*tv*/) { scheduleShift(kShift); }

void FeedBackViewController::textViewDidEndEditing(TextView& /*tv*/) { scheduleShift(0); }

bool FeedBackViewController::textFieldShouldBeginEditing(TextField& /*tf*/) {
    scheduleShift(kShift);
    return true;
}

void FeedBackViewController::textFieldDidEndEditing(TextField& /*tf*/) { scheduleShift(0); }

void FeedBackViewController::scheduleShift(double offset) {
    // With a physical keyboard nothing covers the inputs: the form stays.
    if (!Keyboard::coversScreen()) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    MainQueue::afterDelay(0.1, [weak, offset] {
        if (auto self = std::static_pointer_cast<FeedBackViewController>(weak.lock())) self->setViewFrameHeight(offset);
    });
}

void FeedBackViewController::setViewFrameHeight(double offset) {
    if (!isViewLoaded()) return;
    const ViewPtr v = view();
    const bool textFocused = feedBackView_ && feedBackView_->isFirstResponder();
    const bool contactFocused = contactView_ && contactView_->isFirstResponder();
    // The navigation lays the view out below its bar: the shift counts from
    // where the view rested when the form first moved.
    if (!restY_) restY_ = v->frame().origin.y;
    const double rest = *restY_;
    Animation::animate(0.3, [&] {
        Rect f = v->frame();
        if ((textFocused || contactFocused) && f.origin.y >= rest) {
            f.origin.y = rest + offset;
            v->setFrame(f);
        }
        if (!textFocused && !contactFocused) {
            f.origin.y = rest + offset;
            v->setFrame(f);
        }
    });
}

}  // namespace kest
