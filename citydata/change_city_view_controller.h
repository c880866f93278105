#pragma once
// The city chooser: lists the located city first (when there is one) and
// then the cities of the city list by province; choosing one switches to
// online mode with that city and closes the chooser. The located row follows
// the notification "reloadGPSCity". Once its lists are built it asks the
// application object for the download tip, on the main queue, so that the
// tip comes over the chooser already on the window. Also answers which city
// databases are downloaded.

#include "platform/foundation/notification_center.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

#include <memory>
#include <string>
#include <vector>

namespace kest {

class ChangeCityViewController : public ViewController,
                                 private TableViewDataSource,
                                 private TableViewDelegate {
public:
    // Pinyins of the downloaded city databases: the entries below the city
    // database folder (sub-folders included) whose names have no extension,
    // are not "Snapshots" and hold no "_".
    static std::vector<std::string> getDownloadedCityData();

    static constexpr const char* kTitle = "选择城市";

    struct Province {
        std::string name;
        std::vector<std::string> cities;
    };

    ChangeCityViewController();

    void viewDidLoad() override;
    // Reads the city list again and shows it.
    void reloadCityList();
    // Shows the located city again (the notification "reloadGPSCity").
    void reloadGPSCity();
    // The located city shown in the first row; empty when none is shown.
    const std::string& locatedCity() const { return locatedCity_; }
    // Switches to online mode with the city, then closes the chooser and
    // refreshes the home bar's switch.
    void chooseCity(const std::string& cityName);

    const std::vector<Province>& provinces() const { return provinces_; }
    const std::shared_ptr<TableView>& tableView() const { return table_; }

private:
    int numberOfSections(TableView& tv) override;
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::optional<std::string> titleForHeader(TableView& tv, int section) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;

    // Section 0 holds the located city (one row, or none); the provinces follow.
    const std::string& cityAt(IndexPath ip) const;

    std::vector<Province> provinces_;
    std::string locatedCity_;
    std::shared_ptr<TableView> table_;
    ScopedObserver gpsCityObserver_;
};

}  // namespace kest
