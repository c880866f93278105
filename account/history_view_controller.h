#pragma once
// The favourites screen ("收藏"): the favourite stations, then lines, that
// the logged-in user keeps on the account service, across all cities. A
// star tapped removes its favourite: the removal joins a pending list and is
// sent at once, in marking order and each after its own session check, so a
// close of the app right after the tap does not lose it. The row stays where
// it is with its star hollow until the list is fetched again, so no row
// moves under the person's finger. A star whose removal has not gone out (it
// waits for a login, or it failed) is tapped again to keep the favourite;
// one whose removal is on its way or done changes nothing. What failed is
// sent again with the next removal and when the screen disappears. A row
// opens the detail screen of its station or line in the favourite's city,
// online. The history tab always shows its empty view.
//
// A refresh whose session check fails, or whose lists are refused or not
// answered, installs nothing: the list shown before stays (before any list,
// the empty view says why) and the tip overlay tells the failure.
//
// The rows belong to the account session they were fetched in: after a
// logout or another login a failed refresh shows no rows of the session
// before but the empty view, a successful one keeps a marked removal only
// when the new list holds the same favourite, and no removal marked in a
// session that has ended is sent. A removal whose session ends while it is
// sent changes the local copies of the session it was marked in only, never
// the next person's, and tells the next person nothing.
//
// Threads: the application object's favourite copies are changed only on the
// main queue; the refresh and the synchronisation ask the service on a
// background thread of their own and send their results to the main queue.
// The shown rows are a snapshot of the copies taken on the main thread, so
// the list and the row marks stay in line with what is drawn.

#include "platform/foundation/value.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "shell/custom_view_controller.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kest {

class HistoryViewController : public CustomViewController, public TableViewDataSource, public TableViewDelegate {
public:
    static constexpr const char* kTitle = "收藏";
    static constexpr const char* kSynced = "同步收藏成功";
    // The empty view's text while no list can be had without a login.
    static constexpr const char* kLoginToSee = "登录后可查看您收藏的站点和线路";
    // How long the tip of a failed refresh shows, in seconds.
    static constexpr double kFailureTipSeconds = 2;
    static constexpr const char* kCellIdentifier = "favTableViewCell";
    static constexpr int kNameLabelTag = 10006;
    static constexpr int kStarTag = 10007;
    static constexpr double kRowHeight = 44;
    static constexpr double kNameMaxWidth = 200;

    HistoryViewController();
    ~HistoryViewController() override;

    bool isHistory() const { return isHistory_; }
    const Value& deleteFavArray() const { return deleteFavArray_; }
    const std::vector<std::string>& isFavMarkArray() const { return isFavMarkArray_; }
    int selectedType() const { return selectedType_; }
    int selectedIndex() const { return selectedIndex_; }
    const std::shared_ptr<TableView>& sharedTableView() const { return sharedTableView_; }
    const std::shared_ptr<Button>& favoritesButton() const { return favoritesButton_; }
    const std::shared_ptr<Button>& historyButton() const { return historyButton_; }
    const std::shared_ptr<View>& emptyFavoritesView() const { return emptyFavoritesView_; }
    const std::shared_ptr<Button>& loginButton() const { return loginButton_; }
    const std::shared_ptr<View>& emptyHistoryView() const { return emptyHistoryView_; }
    // True while a refresh or a synchronisation is still at work.
    bool isBusy() const { return busy_.load() > 0; }

    void favoritesTable();
    void historyTable();
    void loginButtonPressed();
    void deleteRecords(Button* star);
    void synFavRecords();
    void changeCityDone(const Value& favdata);
    // Fetches both copies (stations, then lines) on a worker and shows them
    // unless a later fetch was installed first.
    void compareHistoryWithFavoriteRecords();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    bool canEditRow(TableView& tv, IndexPath ip) override { return false; }
    std::optional<double> heightForRow(TableView& tv, IndexPath ip) override { return kRowHeight; }
    void didSelectRow(TableView& tv, IndexPath ip) override;

private:
    // Both lists of one fetch; a list that failed is missing and `failure`
    // holds the first failure's message.
    struct FavouriteLists {
        std::optional<Value> stations, lines;
        std::optional<std::string> failure;
        bool whole() const { return stations && lines; }
    };
    // Fetches both lists on the calling thread (a worker).
    static FavouriteLists fetchFavourites();
    // Tells why the list could not be had: the list fetched before stays in
    // front, else the empty view says why; the tip overlay says it too.
    void showFailure(const std::string& message);
    // The pending entry of row `row`.
    Value entryForRow(int row) const;
    // Takes the copies of the application object as the shown rows and
    // rebuilds the marks: "0" for rows whose entry is pending, else "1".
    void takeCopies();
    void showInFront(const std::shared_ptr<View>& v);
    void applyTabImages();

    bool isHistory_ = true;
    Value deleteFavArray_ = Value::array();
    std::vector<std::string> isFavMarkArray_;
    Value histories_ = Value::array();
    Value stations_ = Value::array();
    Value lines_ = Value::array();
    int selectedType_ = 0;
    int selectedIndex_ = 0;
    bool syncing_ = false;
    // The entries the running synchronisation sends; a star of one of them
    // changes nothing until it has ended.
    Value sending_ = Value::array();
    // A removal was marked while a synchronisation ran: it follows that one.
    bool syncAgain_ = false;
    bool hasList_ = false;  // a refresh has shown a fetched list
    // The account session the rows (and the removals marked on them) were
    // taken in (UserControl::currentSession).
    std::uint64_t rowsSession_ = 0;
    std::atomic<int> busy_{0};
    std::shared_ptr<TableView> sharedTableView_;
    std::shared_ptr<Button> favoritesButton_;
    std::shared_ptr<Button> historyButton_;
    std::shared_ptr<View> emptyFavoritesView_;
    std::shared_ptr<Label> emptyFavoritesLabel_;  // kLoginToSee, or why no list could be had
    std::shared_ptr<Button> loginButton_;
    std::shared_ptr<View> emptyHistoryView_;
};

}  // namespace kest
