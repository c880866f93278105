/*
 * Implements the profile editor. loadView lays out fixed rows, and viewDidLoad either fills them
 * from the user record or clears them before fetching the province list on a worker, followed by
 * the first province's cities. The date and area pickers share one bottom sheet: opening it
 * snapshots the pickable values, "取消" restores them and "确定" copies them into the labels.
 * Submitting runs the checks in order, then sends the fields and an avatar JPEG; a success posts
 * the user-info notification and closes the editor. City-list answers carry a request number, so
 * only the latest one changes the data.
 */
#include "account/user_info_view_controller.h"

#include "online/user_control.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/paths.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/raster_image.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/weak_call.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/label.h"
#include "shell/app_delegate.h"
#include "shell/custom_navigation_controller.h"
#include "shell/registry.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace kest {

namespace {

// Strings give their content and null gives empty text; any other value gives its serialized form,
// so a record holding the number 1 reads as "1" and still compares equal to "1".
std::string textOf(const Value& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    return v.dump();
}

// A record's entry as text; the empty text when the record has none.
std::string fieldOf(const Value& record, const char* key) {
    return record.is_object() && record.contains(key) ? textOf(record[key]) : std::string();
}

// Adds an 80-wide title label at x 20 and a white value label from x 100 to 20 points short of the
// right edge, both 36 tall. Only the value label is returned, and the caller covers it with a tap
// button of the same frame.
std::shared_ptr<Label> makeRow(View& root, double y, const std::string& title, double w) {
    auto label = std::make_shared<Label>(Rect{20, y, 80, 36});
    label->setText(title);
    label->setFont(Font::systemFont(15));
    root.addSubview(label);
    auto value = std::make_shared<Label>(Rect{100, y, w - 120, 36});
    value->setFont(Font::systemFont(15));
    value->setBackgroundColor(Color::white());
    root.addSubview(value);
    return value;
}

}  // namespace

// Rows sit at fixed y offsets: avatar 70, gender 166, birthday 212, city 258, introduction 304,
// buttons 360. On a 320-wide screen the avatar starts at x 120 and each bottom button is 130 wide.
void UserInfoViewController::loadView() {
    const Size size = Application::shared().applicationFrame().size;
    auto root = std::make_shared<View>(Rect{0, 0, size.width, size.height});
    root->setBackgroundColor(Color::rgb255(240, 243, 247));
    setView(root);
    const double w = size.width;
    faceImageView_ = std::make_shared<ImageView>(Rect{w / 2 - 40, 70, 80, 80});
    faceImageView_->setImage(ImageRef::named(kPlaceholderImage));
    root->addSubview(faceImageView_);
    auto genderLabel = std::make_shared<Label>(Rect{20, 166, 80, 36});
    genderLabel->setText("性别");
    genderLabel->setFont(Font::systemFont(15));
    root->addSubview(genderLabel);
    maleButton_ = Button::withType(ButtonType::Custom, Rect{100, 166, 80, 36});
    femaleButton_ = Button::withType(ButtonType::Custom, Rect{190, 166, 80, 36});
    maleButton_->setTitle("男");
    femaleButton_->setTitle("女");
    // The loop runs over raw pointers for the shared styling, so the conditional picks the
    // matching shared pointer to add as a subview.
    for (auto* b : {maleButton_.get(), femaleButton_.get()}) {
        b->setTitleColor(Color::rgb255(50, 50, 50));
        b->setImage(ImageRef::named("blue_nochoose.png"));
        root->addSubview(b == maleButton_.get() ? ViewPtr(maleButton_) : ViewPtr(femaleButton_));
    }
    maleButton_->addTarget([this] { maleButtonPressed(); }, ControlEvent::TouchUpInside);
    femaleButton_->addTarget([this] { femaleButtonPressed(); }, ControlEvent::TouchUpInside);
    // A blank button over the avatar's frame makes the picture tappable; it is added after the
    // image view so it lies on top.
    auto chooseImage = Button::withType(ButtonType::Custom, faceImageView_->frame());
    chooseImage->addTarget([this] { chooseImageButtonPressed(); }, ControlEvent::TouchUpInside);
    root->addSubview(chooseImage);
    dateField_ = makeRow(*root, 212, "出生日期", w);
    areaField_ = makeRow(*root, 258, "所在城市", w);
    // The birthday and city labels are not editable; a blank button over each label's frame runs
    // the matching chooser through a member function pointer.
    for (auto [field, action] : {std::pair{dateField_, &UserInfoViewController::chooseDateButtonPressed},
                                 std::pair{areaField_, &UserInfoViewController::chooseAreaButtonPressed}}) {
        auto b = Button::withType(ButtonType::Custom, field->frame());
        // The structured binding is copied into a named capture because a lambda cannot capture a
        // structured binding directly in C++17.
        b->addTarget([this, action = action] { (this->*action)(); }, ControlEvent::TouchUpInside);
        root->addSubview(b);
    }
    auto introLabel = std::make_shared<Label>(Rect{20, 304, 80, 36});
    introLabel->setText("个人简介");
    introLabel->setFont(Font::systemFont(15));
    root->addSubview(introLabel);
    introField_ = std::make_shared<TextField>(Rect{100, 304, w - 120, 36});
    introField_->setBorderStyle(TextBorderStyle::RoundedRect);
    // Being the field's delegate lets Return or a typed line break close the keyboard; the
    // destructor clears this link.
    introField_->setDelegate(this);
    root->addSubview(introField_);
    // Complete and skip split the last row; at width 320 they span x 20 to 150 and 170 to 300.
    auto complete = Button::withType(ButtonType::Custom, Rect{20, 360, w / 2 - 30, 40});
    complete->setTitle("完成");
    complete->setTitleColor(Color::white());
    complete->setBackgroundColor(Color::rgb255(47, 111, 214));
    complete->addTarget([this] { checkAndPostUserInfoToServer(); }, ControlEvent::TouchUpInside);
    root->addSubview(complete);
    auto skip = Button::withType(ButtonType::Custom, Rect{w / 2 + 10, 360, w / 2 - 30, 40});
    skip->setTitle("下次再说");
    skip->setTitleColor(Color::rgb255(47, 111, 214));
    skip->setBackgroundColor(Color::white());
    skip->addTarget([this] { nextTimeButtonPressed(); }, ControlEvent::TouchUpInside);
    root->addSubview(skip);
}

// Clears the delegate so the text field, if it is still held elsewhere, cannot call back into a
// destroyed editor.
UserInfoViewController::~UserInfoViewController() {
    if (introField_) introField_->setDelegate(nullptr);
}

bool UserInfoViewController::textFieldShouldChangeCharacters(TextField& tf, TextRange, const std::string& replacement) {
    // The replacement is still accepted; only the keyboard is dismissed.
    if (replacement == "\n") tf.resignFirstResponder();
    return true;
}

bool UserInfoViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    // Returning false after resigning tells the field not to handle Return any further.
    return false;
}

void UserInfoViewController::touchesBegan(const Touch& t) {
    CustomViewController::touchesBegan(t);
    if (isViewLoaded()) view()->endEditing(true);
}

// Edit mode reads the logged-in record; complete-profile mode empties everything. Both then
// request the area lists and put a submit button, running the same check and save as "完成", on the
// navigation bar.
void UserInfoViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    // Both branches clear areaID_, so in edit mode postUserInfoToServer sends an area only after a
    // new pick.
    if (!isImproveView_) {
        areaID_.clear();
        const Value info = UserControl::sharedInstance().userinfo();
        auto field = [&](const char* key) {
            return info.is_object() && info.contains(key) ? textOf(info[key]) : std::string();
        };
        provinceString_ = field("province");
        cityString_ = field("city");
        birthDay_ = field("birthday");
        // "1" maps to "男"; every other value, including a missing entry, maps to "女".
        gender_ = field("gender") == "1" ? "男" : "女";
        showGender();
        dateField_->setText(birthDay_);
        areaField_->setText(provinceString_ + cityString_);
        introField_->setText(field("intro"));
        // The avatar callback holds only a weak reference and drops the image when the editor is
        // gone. It asks for size 100 on screens of scale 2 or more, otherwise 50.
        std::weak_ptr<ViewController> weak = weak_from_this();
        UserControl::sharedInstance().getUserFaceWithSize(
            Application::shared().scale() >= 2 ? 100 : 50,
            [weak](std::shared_ptr<const Image> image) {
                if (auto self = std::static_pointer_cast<UserInfoViewController>(weak.lock()))
                    self->faceImageView_->setImage(ImageRef::withImage(std::move(image)));
            },
            {});
    } else {
        areaID_.clear();
        provinceString_.clear();
        cityString_.clear();
        birthDay_.clear();
        gender_.clear();
        dateField_->setText("");
        areaField_->setText("");
    }
    // getCityData clears provinceString_ and cityString_, which were just read from the record;
    // the area label keeps the text set above.
    getCityData();
    auto submit = Button::withType(ButtonType::Custom, Rect{0, 0, 60, 32});
    submit->setBackgroundImage(ImageRef::named("btn_text.png"));
    submit->setBackgroundImage(ImageRef::named("btn_text_on.png"), ControlState::Highlighted);
    submit->setTitle("提交");
    submit->setTitle("提交", ControlState::Highlighted);
    submit->setFont(Font::systemFont(13));
    submit->addTarget([this] { checkAndPostUserInfoToServer(); }, ControlEvent::TouchUpInside);
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(submit));
}

void UserInfoViewController::viewWillAppear(bool animated) {
    // The bar first: the base class lays the view out by it.
    if (isImproveView_ && navigationController()) navigationController()->setNavigationBarHidden(false, true);
    CustomViewController::viewWillAppear(animated);
}

void UserInfoViewController::viewDidAppear(bool animated) {
    CustomViewController::viewDidAppear(animated);
    // The bar came in while the push slid this view in: the view goes below it.
    if (auto* nav = navigationController(); nav && !nav->isNavigationBarHidden()) view()->setFrame(nav->contentFrame());
}

void UserInfoViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    // Complete-profile mode hides the bar again on leaving, matching the reveal in viewWillAppear.
    if (isImproveView_ && navigationController()) navigationController()->setNavigationBarHidden(true, true);
}

namespace {

// An area list asked on a worker: `ask` runs the synchronous account call
// there; its list or its failure message comes back to `done` on the main
// queue while the editor lives.
using AreaListCall = std::function<void(UserControl::ValueBlock, UserControl::MessageBlock)>;

// The account call must finish on the worker, since its callbacks only fill the locals that are
// then copied into the main-queue block. If neither callback runs, the list stays empty and the
// failure alert shows an empty message.
void askAreaList(std::weak_ptr<ViewController> weak, AreaListCall ask,
                 std::function<void(UserInfoViewController&, std::optional<Value>, const std::string&)> done) {
    BackgroundWork::detach("area list", [weak, ask = std::move(ask), done = std::move(done)] {
        std::optional<Value> list;
        std::string message;
        ask([&list](const Value& v) { list = v; }, [&message](const std::string& m) { message = m; });
        // done runs only while the weak editor still locks, so answers for a closed editor are
        // dropped, failures included.
        MainQueue::async([weak, done, list = std::move(list), message] {
            if (auto self = std::static_pointer_cast<UserInfoViewController>(weak.lock())) done(*self, list, message);
        });
    });
}

void showAreaFailure(const std::string& message) {
    // For example, the message "X" gives the alert text "X,暂时无法注册".
    AlertView::make("提示", message + ",暂时无法注册", nullptr, "确定")->show();
}

}  // namespace

// Example: two quick province picks raise the counter to 1, then 2. The answer tagged 1 then fails
// the request check and is dropped, alert included, and only the answer tagged 2 fills
// cityListAry_.
void UserInfoViewController::requestCityList(const std::string& provinceId, CityListBlock then) {
    // The list is dropped at once; only the answer to the latest request counts.
    cityListAry_ = Value();
    const unsigned request = ++cityListRequest_;
    askAreaList(
        weak_from_this(),
        [provinceId](UserControl::ValueBlock success, UserControl::MessageBlock failure) {
            UserControl::sharedInstance().getCityList(provinceId, success, failure);
        },
        [request, then = std::move(then)](UserInfoViewController& self, std::optional<Value> list,
                                          const std::string& message) {
            if (request != self.cityListRequest_) return;
            if (!list) {
                showAreaFailure(message);
                return;
            }
            self.cityListAry_ = std::move(*list);
            if (then) then(self);
        });
}

// When the province list arrives, an existing area picker reloads and the first province's cities
// are requested with no follow-up, so the city wheel has data before any pick. A failure shows the
// alert and leaves both lists unchanged.
void UserInfoViewController::getCityData() {
    provinceString_.clear();
    cityString_.clear();
    askAreaList(
        weak_from_this(),
        [](UserControl::ValueBlock success, UserControl::MessageBlock failure) {
            UserControl::sharedInstance().getProvinceList(success, failure);
        },
        [](UserInfoViewController& self, std::optional<Value> list, const std::string& message) {
            if (!list) {
                showAreaFailure(message);
                return;
            }
            self.provinceListAry_ = std::move(*list);
            if (self.manPicker_) self.manPicker_->reloadAllComponents();
            // Only a non-empty array starts the city request; an empty answer leaves the city list
            // as it was.
            if (self.provinceListAry_.is_array() && !self.provinceListAry_.empty())
                self.requestCityList(fieldOf(self.provinceListAry_[0], "id"), {});
        });
}

// The first city of the list just arrived becomes the area, while the area
// picker that asked for it is still open.
void UserInfoViewController::takeFirstCity(const std::string& provinceId) {
    // Returns when the sheet has closed or the date picker has been opened since the request, so a
    // late city list changes no selection.
    if (!pickerSheet_ || isDatePickerShow_) return;
    if (cityListAry_.is_array() && !cityListAry_.empty()) {
        cityString_ = fieldOf(cityListAry_[0], "name");
        areaID_ = fieldOf(cityListAry_[0], "id");
        // A nameless first city gives way to the province's own id when one was passed. The
        // chooser passes none, so there areaID_ keeps the first city's id.
        if (cityString_.empty() && !provinceId.empty()) areaID_ = provinceId;
    }
    // The city wheel reloads even for an empty list, which shows as one blank row.
    if (manPicker_) manPicker_->reloadComponent(1);
}

void UserInfoViewController::showGender() {
    // Any value other than "男", empty included, marks the female button chosen. The
    // complete-profile path never calls this, so both buttons start unchosen from loadView.
    const bool male = gender_ == "男";
    maleButton_->setImage(ImageRef::named(male ? "blue_choose.png" : "blue_nochoose.png"));
    femaleButton_->setImage(ImageRef::named(male ? "blue_nochoose.png" : "blue_choose.png"));
}

void UserInfoViewController::maleButtonPressed() {
    gender_ = "男";
    showGender();
}

void UserInfoViewController::femaleButtonPressed() {
    gender_ = "女";
    showGender();
}

std::optional<std::string> UserInfoViewController::firstFailedCheck() const {
    // Checks run in the order avatar, gender, birthday, area, and only the first failure is
    // reported. An avatar still named after the placeholder picture fails first.
    if (faceImageView_->image().name == kPlaceholderImage) return "请设置你喜欢的头像";
    if (gender_.empty()) return "请选择性别";
    if (birthDay_.empty()) return "请填写出生日期";
    // The area is checked by its label text, not by areaID_, so an edit keeping the record's area
    // passes without a new pick.
    if (areaField_->text().empty()) return "请选择当前所在城市";
    return std::nullopt;
}

bool UserInfoViewController::checkUserInfoLegality() {
    auto failed = firstFailedCheck();
    if (failed) AlertView::make("提示", *failed, nullptr, "确定")->show();
    return !failed;
}

void UserInfoViewController::checkAndPostUserInfoToServer() {
    if (checkUserInfoLegality()) postUserInfoToServer();
}

// Gender goes back as "1" for "男", otherwise "0". The introduction is sent only when non-empty,
// and complete-profile mode always sends areaid, even when empty. The avatar is always attached as
// faceJpeg's result, which is empty text when the picture cannot be redrawn.
void UserInfoViewController::postUserInfoToServer() {
    UserControl& user = UserControl::sharedInstance();
    Value fields = Value::object();
    fields["sid"] = user.sid();
    fields["gender"] = gender_ == "男" ? "1" : "0";
    // Edit mode sends the area only when one was picked again.
    if (!areaID_.empty() || isImproveView_) fields["areaid"] = areaID_;
    fields["birthday"] = birthDay_;
    if (!introField_->text().empty()) fields["intro"] = introField_->text();
    std::vector<UploadFile> files;
    files.push_back(UploadFile{faceJpeg(faceImageView_->image()), "facefile", "face.jpg", "image/jpeg"});
    // The save may end after the person left the editor: the account has
    // changed all the same, but nothing keeps the editor for it.
    user.updateUserInfo(
        fields, files,
        [closeEditor = weakly(this, &UserInfoViewController::closeAfterSave)] {
            // The tip and the notification need no editor; only closeEditor reaches it.
            if (auto* app = AppDelegate::shared())
                app->showTipHUDWithText(std::string(kUpdated), std::nullopt, 2, true);
            NotificationCenter::defaultCenter().post(NotificationName::kUserInfo);
            closeEditor();
        },
        [](auto&&... args) {
            // Whatever arguments the failure carries go through accountMessage into a 2-second
            // tip; the editor stays open for another try.
            if (auto* app = AppDelegate::shared())
                app->showTipHUDWithText(accountMessage(args...), std::nullopt, 2, false);
        });
}

// Outside first registration the navigation container is dismissed. Skip then closes the login
// container when a login screen is held, and 2 seconds later a still-living editor pops itself
// from a CustomNavigationController.
void UserInfoViewController::closeAfterSave() {
    if (!isFirstRegist_ && navigationController()) navigationController()->dismissViewController(true);
    nextTimeButtonPressed();
    MainQueue::afterDelay(2, weakly(this, [](UserInfoViewController& self) {
                              if (auto* nav = dynamic_cast<CustomNavigationController*>(self.navigationController()))
                                  nav->popViewController(true);
                          }));
}

std::string UserInfoViewController::birthdayText(double date, int timeZoneOffset) {
    // Whole seconds plus the offset are read as UTC, which yields the local calendar day. For
    // example, date 0 with offset 28800 gives "1970-01-01", and date -0.5 with offset 0 floors to
    // -1 and gives "1969-12-31".
    const std::time_t t = static_cast<std::time_t>(std::floor(date)) + timeZoneOffset;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buffer;
}

// The resolved picture is redrawn at kUploadSide pixels square and encoded at JPEG quality 1.0. An
// unresolved image or a failed redraw gives empty text.
std::string UserInfoViewController::faceJpeg(const ImageRef& face) {
    std::shared_ptr<const Image> image = face.resolved();
    std::shared_ptr<RasterImage> scaled = image ? image->bitmap(kUploadSide, kUploadSide) : nullptr;
    return scaled ? scaled->jpegData(1.0) : std::string();
}

void UserInfoViewController::chooseImageButtonPressed() {
    // The handler treats index 0 as "拍照" and index 1 as "用户相册"; every other index, such as cancel,
    // does nothing.
    actionSheet_ = ActionSheet::make("", this, std::string("取消"), std::string("拍照"), {"用户相册"});
    actionSheet_->setTag(kPhotoSheetTag);
    actionSheet_->showInView(view().get());
}

void UserInfoViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
    if (sheet.tag() != kPhotoSheetTag) return;
    if (index == 0) {
        // Without a working camera, only the alert shows and no picker opens.
        if (!ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera)) {
            AlertView::make("拍照提示", "您的摄像头不存在或者不能正常工作！", nullptr, "确定")->show();
            return;
        }
    }
    if (index != 0 && index != 1) return;
    const auto source = index == 0 ? ImagePickerSourceType::Camera : ImagePickerSourceType::PhotoLibrary;
    imagePicker_ = std::make_shared<ImagePickerController>();
    imagePicker_->setSourceType(source);
    // Cropping is offered only for the photo album.
    imagePicker_->setAllowsEditing(index == 1);
    imagePicker_->setMediaTypes(ImagePickerController::availableMediaTypesForSourceType(source));
    imagePicker_->setDelegate(this);
    presentViewController(imagePicker_, true);
}

// Only media of the image type replace the avatar; any other pick closes the picker and leaves the
// avatar unchanged.
void UserInfoViewController::imagePickerDidFinishPickingMediaWithInfo(ImagePickerController&, const Value& info) {
    // The unedited picture becomes the avatar (shown at the avatar's 100 x 100 points).
    if (info.value(kImagePickerMediaType, std::string()) == kMediaTypeImage)
        faceImageView_->setImage(ImageRef::named(info.value(kImagePickerOriginalImage, std::string())));
    closeImagePicker();
}

void UserInfoViewController::imagePickerControllerDidCancel(ImagePickerController&) { closeImagePicker(); }

void UserInfoViewController::closeImagePicker() {
    // The guard makes a second finish or cancel after closing a no-op.
    if (!imagePicker_) return;
    // Clearing the delegate first stops further callbacks from the picker while it is dismissed.
    imagePicker_->setDelegate(nullptr);
    dismissViewController(true);
    // Released after the slide: the picker is still on the call stack here.
    MainQueue::async([picker = std::move(imagePicker_)] {});
}

// Any open sheet is removed at once and the four pickable values are saved for cancel. A 295-tall
// sheet pinned to the bottom then holds a 45-tall toolbar and the 250-tall wheel; with bounds 480
// tall, the sheet starts at y 185.
void UserInfoViewController::openPickerSheet(const std::shared_ptr<View>& wheel) {
    if (pickerSheet_) pickerSheet_->removeFromSuperview();
    beforePicker_ = Picked{birthDay_, provinceString_, cityString_, areaID_};
    const double w = view()->bounds().width();
    const double h = view()->bounds().height();
    pickerSheet_ = std::make_shared<View>(Rect{0, h - 295, w, 295});
    pickerSheet_->setBackgroundColor(Color::rgb255(230, 230, 230));
    auto toolbar = std::make_shared<View>(Rect{0, 0, w, 45});
    toolbar->setBackgroundColor(Color::rgba(0, 0, 0, 0.8));
    auto cancelButton = Button::withType(ButtonType::Custom, Rect{5, 6, 60, 33});
    cancelButton->setTitle("取消");
    cancelButton->setTitleColor(Color::white());
    cancelButton->addTarget([this] { cancel(); }, ControlEvent::TouchUpInside);
    auto sureButton = Button::withType(ButtonType::Custom, Rect{w - 65, 6, 60, 33});
    sureButton->setTitle("确定");
    sureButton->setTitleColor(Color::white());
    sureButton->setBackgroundColor(Color::rgb255(47, 111, 214));
    sureButton->addTarget([this] { sure(); }, ControlEvent::TouchUpInside);
    toolbar->addSubview(cancelButton);
    toolbar->addSubview(sureButton);
    wheel->setFrame(Rect{0, 45, w, 250});
    pickerSheet_->addSubview(toolbar);
    pickerSheet_->addSubview(wheel);
    view()->addSubview(pickerSheet_);
}

void UserInfoViewController::closePickerSheet() {
    // Moving the member out nulls pickerSheet_ at once, so takeFirstCity treats the picker as
    // closed during the 0.2 s slide. The animation blocks keep the sheet alive until it is
    // removed.
    auto sheet = std::move(pickerSheet_);
    if (!sheet) return;
    const double w = sheet->frame().width();
    Animation::animate(
        0.2,
        [sheet, w] {
            // The sheet ends at y 480 with zero height, then leaves its superview.
            sheet->setFrame(Rect{0, 480, w, 0});
        },
        [sheet](bool) { sheet->removeFromSuperview(); });
}

void UserInfoViewController::chooseDateButtonPressed() {
    // Set before the sheet opens, so sure() commits the birthday and takeFirstCity ignores late
    // city lists.
    isDatePickerShow_ = true;
    datePicker_ = std::make_shared<DatePicker>();
    datePicker_->setMode(DatePickerMode::Date);
    datePicker_->setMinimumDate(kMinimumBirthday);
    datePicker_->setMaximumDate(kMaximumBirthday);
    // The picker starts at the current wall time, and the dateChanged call right after stores that
    // day in birthDay_ even without scrolling; cancel restores the old value.
    datePicker_->setDate(RunLoop::main().clock()->wallTime());
    datePicker_->addTarget([this] { dateChanged(); }, ControlEvent::ValueChanged);
    openPickerSheet(datePicker_);
    dateChanged();
}

void UserInfoViewController::dateChanged() {
    if (datePicker_) birthDay_ = birthdayText(datePicker_->date(), datePicker_->timeZoneOffset());
}

// The first province is selected at once, and areaID_ takes its id until its first city arrives
// through takeFirstCity.
void UserInfoViewController::chooseAreaButtonPressed() {
    view()->endEditing(true);
    isDatePickerShow_ = false;
    openPickerSheet(std::make_shared<View>());
    if (provinceListAry_.is_array() && !provinceListAry_.empty()) {
        const Value& first = provinceListAry_[0];
        provinceString_ = fieldOf(first, "name");
        areaID_ = fieldOf(first, "id");
        // requestCityList empties the city list immediately, so the city wheel shows one blank row
        // until the answer comes.
        requestCityList(areaID_, [](UserInfoViewController& self) { self.takeFirstCity({}); });
    }
    manPicker_ = std::make_shared<PickerView>();
    manPicker_->setTag(kAreaPickerTag);
    manPicker_->setShowsSelectionIndicator(true);
    manPicker_->setDataSource(this);
    manPicker_->setDelegate(this);
    // The wheel added by openPickerSheet is the sheet's last subview, after the toolbar; it is
    // removed and the area picker takes its frame.
    pickerSheet_->subviews().back()->removeFromSuperview();
    manPicker_->setFrame(Rect{0, 45, view()->bounds().width(), 250});
    pickerSheet_->addSubview(manPicker_);
}

// An empty or missing list still reports one row, and titleForRow gives that row empty text.
int UserInfoViewController::numberOfRows(PickerView&, int component) {
    const Value& list = component == 0 ? provinceListAry_ : cityListAry_;
    return list.is_array() && !list.empty() ? static_cast<int>(list.size()) : 1;
}

std::optional<std::string> UserInfoViewController::titleForRow(PickerView&, int row, int component) {
    const Value& list = component == 0 ? provinceListAry_ : cityListAry_;
    // Rows outside the list get an empty title rather than no title.
    if (!list.is_array() || row < 0 || static_cast<std::size_t>(row) >= list.size()) return std::string();
    return fieldOf(list[static_cast<std::size_t>(row)], "name");
}

// A province pick stores the province name and requests its cities; areaID_ changes only when the
// first city arrives. The city wheel reloads at once and shows the emptied list until then.
void UserInfoViewController::didSelectRow(PickerView& pv, int row, int component) {
    if (component == 0) {
        if (!provinceListAry_.is_array() || row < 0 || static_cast<std::size_t>(row) >= provinceListAry_.size()) return;
        const Value& province = provinceListAry_[static_cast<std::size_t>(row)];
        const std::string provinceId = fieldOf(province, "id");
        provinceString_ = fieldOf(province, "name");
        requestCityList(provinceId, [provinceId](UserInfoViewController& self) { self.takeFirstCity(provinceId); });
        pv.reloadComponent(1);
        return;
    }
    // Rows outside the city list are ignored and leave the selection unchanged.
    if (!cityListAry_.is_array() || row < 0 || static_cast<std::size_t>(row) >= cityListAry_.size()) return;
    cityString_ = fieldOf(cityListAry_[static_cast<std::size_t>(row)], "name");
    areaID_ = fieldOf(cityListAry_[static_cast<std::size_t>(row)], "id");
}

// Only the committed label changes; the values themselves were already set while the wheel turned.
void UserInfoViewController::sure() {
    closePickerSheet();
    if (isDatePickerShow_)
        dateField_->setText(birthDay_);
    else
        areaField_->setText(provinceString_ + cityString_);
}

// Restores the four values saved when the sheet opened, whichever picker was shown.
void UserInfoViewController::cancel() {
    closePickerSheet();
    // Nothing the picker changed is kept.
    birthDay_ = beforePicker_.birthDay;
    provinceString_ = beforePicker_.provinceString;
    cityString_ = beforePicker_.cityString;
    areaID_ = beforePicker_.areaID;
}

// Acts only when a login screen was given, as in complete-profile mode; otherwise skipping does
// nothing here.
void UserInfoViewController::nextTimeButtonPressed() {
    if (loginViewController_) loginViewController_->leftButtonPressed();
}

}  // namespace kest
