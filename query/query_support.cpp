/*
 * Implements the small helpers the query screens share: analytics logging, the offline-mode and
 * reachability tests, the current city's pinyin, a two-step online keyword search, and the plain
 * named row. The search first asks UserControl for stations and writes them into the list that
 * `current` returns. Only when 10 or fewer come back does it also ask for places and append them.
 * Each reply calls `current` again, so a screen that has gone, or a search that a newer one
 * replaced, drops whatever is still to come.
 */
#include "query/query_support.h"

#include "online/connection.h"
#include "online/user_control.h"
#include "platform/services/analytics.h"
#include "platform/ui/font.h"
#include "shell/app_delegate.h"

namespace kest {

// The same string serves as both the event id and its label.
void logQueryEvent(const std::string& id) { Analytics::event(id, id); }

bool offlineDataLoaded() {
    AppDelegate* app = AppDelegate::shared();
    // A missing application object and an unloaded localDB both answer false, so both count as
    // online mode.
    return app && app->localDB();
}

bool networkReachable() { return Connection::sharedConnection().isReachability(); }

std::string currentCityPinyin() {
    AppDelegate* app = AppDelegate::shared();
    // Both a missing application object and a city-less eCity give "", which is then sent to the
    // server as the city.
    return app ? app->eCity().value_or("") : std::string();
}

void searchStationsThenPlaces(const std::string& text, std::function<std::shared_ptr<KeywordSearchList>()> current) {
    // A station reply this long or shorter is followed by a place search.
    constexpr std::size_t kPlaceSearchLimit = 10;
    // UserControl hands on each list checked and cut to the "num" it asked.
    UserControl::sharedInstance().queryStationsWithKeyword(text, currentCityPinyin(),
                                                           [current, text](const Value& data) {
                                                               // The list is asked for again in each reply and
                                                               // never captured once, so a reply made for an
                                                               // earlier text never writes into a newer search.
                                                               auto list = current();
                                                               if (!list) return;
                                                               Value& results = list->keywordResults();
                                                               // A non-array reply still leaves an empty array, not
                                                               // null, so the list can show its single no-result
                                                               // row instead of no rows.
                                                               results = data.is_array() ? data : Value::array();
                                                               if (!results.empty()) list->reloadKeywordResults();
                                                               // For example, 11 stations stop here. With 10, or
                                                               // none, the place request follows.
                                                               if (results.size() > kPlaceSearchLimit) return;
                                                               UserControl::sharedInstance().queryPositonsWithKeyword(
                                                                   text, currentCityPinyin(),
                                                                   [current](const Value& places) {
                                                                       // Asked again because the text may have changed
                                                                       // while the place request was running.
                                                                       auto l = current();
                                                                       if (!l) return;
                                                                       Value& items = l->keywordResults();
                                                                       // If the suggestions were set back to null between
                                                                       // the two replies, the places start a new array.
                                                                       if (!items.is_array()) items = Value::array();
                                                                       if (places.is_array())
                                                                           for (const Value& p : places)
                                                                               items.push_back(p);
                                                                       // Redrawn even when no place came back, unlike the
                                                                       // station step, which skips the redraw for an empty
                                                                       // list.
                                                                       l->reloadKeywordResults();
                                                                   },
                                                                   {});
                                                           },
                                                           {});
}

std::shared_ptr<TableViewCell> makeNamedItemCell(const std::string& identifier, int nameTag, double width) {
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, identifier);
    cell->setBackgroundColor(Color::white());
    cell->textLabel()->setBackgroundColor(Color::clear());
    cell->textLabel()->setFont(Font::systemFont(15));
    cell->textLabel()->setTextColor(Color::rgb255(51, 51, 51));
    // The name label is right-aligned 10 points from the edge. For width 320 it spans x 230 to
    // 310.
    auto name = std::make_shared<Label>(Rect{width - 10 - 80, 10, 80, 30});
    name->setTag(nameTag);
    name->setBackgroundColor(Color::clear());
    cell->addSubview(name);
    return cell;
}

}  // namespace kest
