#pragma once
// What the city load and query-mode switch needs of the user interface. The
// application object's shell implements it and hands it to CityData::setUi;
// without one the switch changes the data and skips these steps. Every call
// arrives on the main thread.

#include <string>

namespace kest {

class CityDataUi {
public:
    // Tag of the alert about a missing or outdated city database; its
    // "确定" button opens the city chooser.
    static constexpr int kMissingDatabaseAlertTag = 10000;

    virtual ~CityDataUi() = default;

    // Shows an alert whose delegate is the application object; the shell's
    // alert handling answers its buttons by the tag.
    virtual void showAlert(const std::string& title, const std::string& message, const std::string& cancelButton,
                           const std::string& otherButton, int tag) = 0;
    // The home bar's mode notice: true shows "成功切换到在线模式" for 2 s.
    virtual void changeOnOffLineStatus(bool online) = 0;
    // The home bar's online/offline switch: `off` true gives it the offline
    // look ("离线"), false the online look ("在线").
    virtual void setOnOffLineButtonOff(bool off) = 0;
    // Resets the three query tabs of the home page.
    virtual void resetAllData() = 0;
    // Shows the current city in the home bar's city title.
    virtual void setCityTitle() = 0;
};

}  // namespace kest
