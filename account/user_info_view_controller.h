#pragma once
// The profile editor: avatar, gender, birthday, home area and introduction,
// sent to the account service's profile edit. Edit mode starts from the
// logged-in user's record; complete-profile mode ("完善资料", right after a
// registration) starts empty and carries the login screen, whose container
// the skip step closes. Main thread only; phone layout only.

#include "account/login_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/image_picker.h"
#include "platform/ui/image_view.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/text_field.h"
#include "shell/custom_view_controller.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kest {

class UserInfoViewController : public CustomViewController,
                               public ActionSheetDelegate,
                               public ImagePickerControllerDelegate,
                               public PickerViewDataSource,
                               public PickerViewDelegate,
                               public TextFieldDelegate {
public:
    ~UserInfoViewController() override;

    static constexpr int kPhotoSheetTag = 1001;
    static constexpr int kAreaPickerTag = 1003;
    // Birthdays from 1900-01-01 to 2099-01-01 (seconds since 1970).
    static constexpr double kMinimumBirthday = -2208988800.0;
    static constexpr double kMaximumBirthday = 4070908800.0;

    static constexpr const char* kImproveTitle = "完善资料";
    static constexpr const char* kEditTitle = "编辑资料";
    static constexpr const char* kPlaceholderImage = "touxiang.png";
    static constexpr const char* kUpdated = "用户信息更新成功";
    // The uploaded avatar: the avatar view's picture drawn at this many
    // pixels square, JPEG at quality 1.0.
    static constexpr int kUploadSide = 100;
    static std::string faceJpeg(const ImageRef& face);

    bool isImproveView() const { return isImproveView_; }
    void setIsImproveView(bool v) { isImproveView_ = v; }
    bool isFirstRegist() const { return isFirstRegist_; }
    void setIsFirstRegist(bool v) { isFirstRegist_ = v; }
    const std::shared_ptr<LoginViewController>& loginViewController() const { return loginViewController_; }
    void setLoginViewController(std::shared_ptr<LoginViewController> l) { loginViewController_ = std::move(l); }

    const std::string& gender() const { return gender_; }
    const std::string& birthDay() const { return birthDay_; }
    const std::string& provinceString() const { return provinceString_; }
    const std::string& cityString() const { return cityString_; }
    const std::string& areaID() const { return areaID_; }
    const Value& provinceListAry() const { return provinceListAry_; }
    const Value& cityListAry() const { return cityListAry_; }
    const std::shared_ptr<ImageView>& faceImageView() const { return faceImageView_; }
    const std::shared_ptr<Button>& maleButton() const { return maleButton_; }
    const std::shared_ptr<Button>& femaleButton() const { return femaleButton_; }
    const std::shared_ptr<Label>& dateField() const { return dateField_; }
    const std::shared_ptr<Label>& areaField() const { return areaField_; }
    const std::shared_ptr<TextField>& introField() const { return introField_; }

    void maleButtonPressed();
    void femaleButtonPressed();
    // The message of the first failing check, or nothing.
    std::optional<std::string> firstFailedCheck() const;
    bool checkUserInfoLegality();
    void postUserInfoToServer();
    void checkAndPostUserInfoToServer();
    void nextTimeButtonPressed();
    void getCityData();

    // Photo choice, pickers and their sheet.
    void chooseImageButtonPressed();
    void chooseDateButtonPressed();
    void chooseAreaButtonPressed();
    void dateChanged();
    void sure();
    void cancel();
    bool isDatePickerShow() const { return isDatePickerShow_; }
    const std::shared_ptr<ActionSheet>& actionSheet() const { return actionSheet_; }
    const std::shared_ptr<ImagePickerController>& imagePicker() const { return imagePicker_; }
    const std::shared_ptr<DatePicker>& datePicker() const { return datePicker_; }
    const std::shared_ptr<PickerView>& manPicker() const { return manPicker_; }
    const std::shared_ptr<View>& pickerSheet() const { return pickerSheet_; }
    // The birthday text of a date (seconds since 1970) in a time zone offset.
    static std::string birthdayText(double date, int timeZoneOffset);

    void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override;
    void imagePickerDidFinishPickingMediaWithInfo(ImagePickerController& picker, const Value& info) override;
    void imagePickerControllerDidCancel(ImagePickerController& picker) override;
    int numberOfComponents(PickerView& pv) override { return 2; }
    int numberOfRows(PickerView& pv, int component) override;
    std::optional<std::string> titleForRow(PickerView& pv, int row, int component) override;
    void didSelectRow(PickerView& pv, int row, int component) override;
    // A line break, typed or pasted, ends editing of the introduction.
    bool textFieldShouldChangeCharacters(TextField& tf, TextRange range, const std::string& replacement) override;
    bool textFieldShouldReturn(TextField& tf) override;
    // A touch on the background ends all editing.
    void touchesBegan(const Touch& t) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    // After a save the account service confirmed: the editor closes.
    void closeAfterSave();
    void showGender();
    void openPickerSheet(const std::shared_ptr<View>& wheel);
    void closePickerSheet();
    void closeImagePicker();
    // Drops the city list and asks for the province's one on a worker; the
    // answer to the latest request becomes the list and `then` runs (a
    // failure shows its alert instead).
    using CityListBlock = std::function<void(UserInfoViewController&)>;
    void requestCityList(const std::string& provinceId, CityListBlock then);
    void takeFirstCity(const std::string& provinceId);

    bool isImproveView_ = false;
    bool isFirstRegist_ = false;
    std::shared_ptr<LoginViewController> loginViewController_;
    std::string gender_, birthDay_, provinceString_, cityString_, areaID_;
    Value provinceListAry_;
    Value cityListAry_;
    unsigned cityListRequest_ = 0;
    std::shared_ptr<ImageView> faceImageView_;
    std::shared_ptr<Button> maleButton_, femaleButton_;
    std::shared_ptr<Label> dateField_, areaField_;
    std::shared_ptr<TextField> introField_;
    bool isDatePickerShow_ = false;
    std::shared_ptr<ActionSheet> actionSheet_;
    std::shared_ptr<ImagePickerController> imagePicker_;
    std::shared_ptr<DatePicker> datePicker_;
    std::shared_ptr<PickerView> manPicker_;
    std::shared_ptr<View> pickerSheet_;
    // What the open picker may change, as it was before it opened ("取消" puts it back).
    struct Picked {
        std::string birthDay, provinceString, cityString, areaID;
    };
    Picked beforePicker_;
};

}  // namespace kest
