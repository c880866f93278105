#pragma once
// Small pieces the query screens share: their analytics events (the label
// is the event's id), the query mode and network tests, the current city's
// pinyin, and the plain list row of the metro screens. Main thread, except
// the three tests, which any thread may call.

#include "platform/ui/table_view_cell.h"
#include "shell/custom_text_field.h"

#include "platform/foundation/value.h"

#include <functional>
#include <memory>
#include <string>

namespace kest {

// Logs an analytics event whose label is its id.
void logQueryEvent(const std::string& id);
// The application object's localDB: the current city's offline data is loaded.
bool offlineDataLoaded();
// The reachability monitor reports a link.
bool networkReachable();
// The current city's pinyin ("" without one).
std::string currentCityPinyin();

// The list an online keyword search fills (the transfer and station tabs).
class KeywordSearchList {
public:
    virtual ~KeywordSearchList() = default;
    // The suggestions: null before a reply, then the replies' items.
    virtual Value& keywordResults() = 0;
    virtual void reloadKeywordResults() = 0;
};

// Asks the bus service for the stations matching `text` in the current
// city; their list replaces the suggestions (redrawn when not empty). When
// there are 10 or fewer, the places matching `text` follow, appended to the
// suggestions as they then are, and redrawn. Replies arrive on the main
// thread; `current` is asked for the list to fill each time, and a null
// answer (the search is out of date, the screen gone) drops the reply.
void searchStationsThenPlaces(const std::string& text, std::function<std::shared_ptr<KeywordSearchList>()> current);

// The delegate of the query screens' fields: the start and the end of an
// edit are passed on to the field's own hooks.
class QueryFieldDelegate : public TextFieldDelegate {
public:
    void textFieldDidBeginEditing(TextField& tf) override {
        static_cast<CustomTextField&>(tf).textFieldDidBeginEditing(tf);
    }
    void textFieldDidEndEditing(TextField& tf) override {
        static_cast<CustomTextField&>(tf).textFieldDidEndEditing(tf);
    }
};

// A new default-style row: white, its text label clear, system font 15,
// grey 51/255, and an empty clear label tagged `nameTag` at
// (width - 10 - 80, 10, 80, 30) on the cell itself.
std::shared_ptr<TableViewCell> makeNamedItemCell(const std::string& identifier, int nameTag, double width);

}  // namespace kest
