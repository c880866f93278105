#pragma once
// The alarm setting screen "提醒设置": adds one arrival alarm (add mode) or
// changes a stored one (edit mode). The user picks the station (through the
// station tab in picker mode, QueryStationViewController), the distance (500, 800, 1000 or 1500 m),
// whether the alarm is on, and the ring. Nothing is stored before the save
// button; the save stores the working alarm and pops the screen.
//
// When the view loads, the working alarm takes what its rows will show:
// in edit mode the edited alarm's distance when it is one of the four
// (else 500 m), its ring when the ring table has it (else the first ring)
// and its on state; in add mode 500 m, the first ring and on. An edit is
// stored in one write that drops the edited alarm and puts the new one
// first (BusRing::replaceBusRingWithBusRing), so a failed write loses
// nothing. When the write fails, the tip "<station>添加失败" says so and the
// screen stays. Main thread only.

#include "geo/bus_ring.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/switch_control.h"
#include "platform/ui/table_view.h"
#include "shell/custom_view_controller.h"
#include "shell/popup_options.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kest {

class BusRingSettingViewController : public CustomViewController,
                                     public PopupOptionsDelegate,
                                     private TableViewDataSource,
                                     private TableViewDelegate {
public:
    static constexpr const char* kTitle = "提醒设置";
    static constexpr const char* kStationTitle = "站点";
    static constexpr const char* kChooseText = "请选择";
    static constexpr const char* kNoStationLog = "请选择站点!!!";
    static constexpr const char* kAddButtonTitle = "添加";
    static constexpr const char* kChangeButtonTitle = "修改";
    static constexpr const char* kMetres = "米";
    static constexpr double kFailureTipSeconds = 1.5;
    static constexpr int kDistanceSheetTag = 10008;
    static constexpr int kRingSheetTag = 10009;
    static constexpr const char* kCellIdentifier = "BusRingSettingCell";
    // Tags of a row's views.
    static constexpr int kTitleLabelTag = 1;
    static constexpr int kValueLabelTag = 2;
    static constexpr int kSwitchTag = 3;

    // The distance options in metres.
    static const std::vector<int>& distances();

    BusRingSettingViewController();
    ~BusRingSettingViewController() override;

    bool isRezEziRing() const { return isRezEziRing_; }
    void setIsRezEziRing(bool add) { isRezEziRing_ = add; }
    const std::optional<BusRing>& currentBusRing() const { return currentBusRing_; }
    void setCurrentBusRing(std::optional<BusRing> ring) { currentBusRing_ = std::move(ring); }
    // The working alarm.
    const BusRing& rezEziRing() const { return rezEziRing_; }
    int distanceSelectedIndex() const { return distanceSelectedIndex_; }
    int ringSelectedIndex() const { return ringSelectedIndex_; }
    TableView* listTableView() const { return listTableView_.get(); }
    Button* saveButton() const { return editButton_.get(); }
    // The option sheet opened last.
    const std::shared_ptr<PopupOptions>& optionsSheet() const { return sheet_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Save, then leave.
    void editButtonPressed();
    void BusRingSwitch(bool on);
    // Pushes the station tab in picker mode.
    void stationsFilter();
    void distanceFilter();
    void ringFilter();
    // What the picker hands back: a bare alarm with the chosen station's
    // name and point (0 when none is known).
    void stationPicked(const BusRing& picked);
    void popupOptionsOK(PopupOptions& options, int optionIndex) override;

private:
    void applyDistance(int index);
    void applyRing(int index);
    // The value label of a row on screen, or null.
    Label* valueLabel(IndexPath ip) const;

    int numberOfSections(TableView& tv) override;
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;

    bool isRezEziRing_ = false;
    std::optional<BusRing> currentBusRing_;
    BusRing rezEziRing_;
    std::vector<RingSound> rings_;
    int distanceSelectedIndex_ = 0;
    int ringSelectedIndex_ = 0;
    std::shared_ptr<TableView> listTableView_;
    std::shared_ptr<Button> editButton_;
    std::shared_ptr<PopupOptions> sheet_;
};

}  // namespace kest
