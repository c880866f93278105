#pragma once
// The list of route plans of one transfer query. For now it keeps the query
// it was given and shows the start and end names; it runs no query yet.
//
// Inputs are set before the view loads (main thread). Points are in degrees,
// x the longitude and y the latitude.

#include "platform/ui/geometry.h"
#include "platform/ui/label.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <string>

namespace kest {

class TransferResultViewController : public CustomViewController {
public:
    static constexpr const char* kTitle = "换乘方案";

    // True makes the online query go by the two points.
    void setIsSettedLocation(bool value) { isSettedLocation_ = value; }
    bool isSettedLocation() const { return isSettedLocation_; }
    void setStartStation(std::string name) { startStation_ = std::move(name); }
    const std::string& startStation() const { return startStation_; }
    void setEndStation(std::string name) { endStation_ = std::move(name); }
    const std::string& endStation() const { return endStation_; }
    void setStartCoordinate(Point point) { startCoordinate_ = point; }
    Point startCoordinate() const { return startCoordinate_; }
    void setEndCoordinate(Point point) { endCoordinate_ = point; }
    Point endCoordinate() const { return endCoordinate_; }
    // True asks the server even while the city's database is loaded.
    void setIsOnlineData(bool value) { isOnlineData_ = value; }
    bool isOnlineData() const { return isOnlineData_; }

    const std::shared_ptr<Label>& startLabel() const { return startLabel_; }
    const std::shared_ptr<Label>& endLabel() const { return endLabel_; }

    void viewDidLoad() override;

private:
    bool isSettedLocation_ = false;
    std::string startStation_;
    std::string endStation_;
    Point startCoordinate_;
    Point endCoordinate_;
    bool isOnlineData_ = false;
    std::shared_ptr<Label> startLabel_;
    std::shared_ptr<Label> endLabel_;
};

}  // namespace kest
