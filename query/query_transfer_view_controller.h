#pragma once
// The transfer tab of the home page, as far as the home page and the city
// data use it: its view, its resets, and its current-position row.

#include "platform/foundation/value.h"
#include "platform/map/coordinate.h"
#include "platform/ui/label.h"
#include "shell/custom_text_field.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <optional>
#include <string>

namespace kest {

class CenterViewController;

class QueryTransferViewController : public CustomViewController,
                                    public TextFieldDelegate,
                                    public TextFieldChangeObserver {
public:
    static constexpr double kPositionRowHeight = 40;

    QueryTransferViewController() = default;

    void setViewWithBackgroundColor(float grey, Rect frame, CenterViewController* handler);
    CenterViewController* handler() const { return handler_; }

    // Clears the list, the start and end, their place ids, coordinates and
    // readiness, the search, the history and the position result.
    void resetAllData();
    // Clears the start and end, place ids, coordinates and readiness; the
    // texts of the fields stay.
    void viewNeedReset();
    // Passes the text to setCurrentLocation, then shows (brought to the
    // front) or hides the current-position row.
    void showCurrentLocation(bool show, const std::optional<std::string>& location);
    // A non-empty text goes into the current-position row and under "cacheLocation".
    void setCurrentLocation(const std::optional<std::string>& location);

    void textFieldDidChange(CustomTextField& field) override;

    const std::shared_ptr<Label>& currentLocationRow() const { return positionRow_; }
    const std::shared_ptr<CustomTextField>& startField() const { return startField_; }
    const std::shared_ptr<CustomTextField>& endField() const { return endField_; }
    const std::string& startName() const { return startName_; }
    const std::string& endName() const { return endName_; }
    bool startReady() const { return startReady_; }
    bool endReady() const { return endReady_; }

private:
    void buildViews();
    void clearQuery();

    CenterViewController* handler_ = nullptr;
    std::string startName_, endName_;
    std::string startPlaceId_, endPlaceId_;
    std::optional<Coordinate> startCoordinate_, endCoordinate_;
    bool startReady_ = false, endReady_ = false;
    std::string searchText_;
    Value searchResult_;
    Value historyList_;
    Value positionResult_;
    std::shared_ptr<CustomTextField> startField_, endField_;
    std::shared_ptr<Label> positionRow_;
};

}  // namespace kest
