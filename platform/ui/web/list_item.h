#pragma once
// List items and their markers, as a browser numbers and draws them. Included
// only by the web view's sources.
//
// litehtml 0.6 numbers an <li> when it first lays it out, by counting the
// <li> before it under its parent (so a list costs the square of its
// length), in an int that wraps; and it draws a text marker at the top of
// the item's line box, measuring and shaping its text again at every draw.
// Here instead:
//
// - numberListItems() numbers every item of the page in one walk, once per
//   layout, as the HTML standard counts them: an item belongs to its nearest
//   <ol>, <ul> or <menu> (or, outside any, to its parent), `start`,
//   `reversed` and an item's `value` set the numbers, and they stop at the
//   int limits, as Chromium's do, rather than wrap;
// - listMarkerText() writes a number in a list style within the style's
//   range (roman from 1 to 3999, alphabetic from 1, else decimal), so that
//   no marker grows with its number;
// - ListItem draws its text marker on the baseline of the item's first
//   line, right-aligned a space before the item's content, with the text
//   made and measured once per layout, at the first draw that shows it.
//   Markers drawn as shapes or pictures stay litehtml's. Any element the
//   page shows as a list item is numbered and drawn so, not only an <li>.
//
// An <ol>'s or <li>'s `type` is read case by case ("a" and "A" differ), which
// litehtml's attribute selectors do not do: addListStyleHint() names the style
// it asks for in an attribute of its own, which the default sheet maps to
// `list-style-type` below every rule of the page's, as the HTML standard's
// rendering section maps `type`.
//
// Main thread only, as the document is.

#include <litehtml.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace kest::web {

// The attribute addListStyleHint() sets, which the default sheet reads.
inline constexpr const char* kListStyleHint = "kest-list-style";

// Work done on a page's lists, for tests and benchmarks: items numbered
// (once each a layout) and marker texts made (once each a layout, for the
// items drawn).
struct ListWork {
    std::size_t itemsNumbered = 0;
    std::size_t markersMade = 0;
};

// A marker's text in a list style: "3.", "c.", "iii.", "三、". With a space
// after it (`spaced`) where the style's suffix ends in one, as ". " does.
struct ListMarkerText {
    std::string text;
    bool spaced = true;
};

// The marker of `number` in `type`, one of the styles drawn as text
// (list_style_type_armenian and after). Styles the web view has no counter
// style for (armenian, georgian, hebrew, the kana) are written in decimal.
ListMarkerText listMarkerText(litehtml::list_style_type type, long long number);

// An HTML integer attribute's value (leading blanks, a sign, digits; what
// follows ignored), or none where it has no digits or lies outside int, as
// Chromium reads `start` and `value`.
std::optional<int> htmlInteger(const char* text);

// Sets kListStyleHint on an <ol>, <ul>, <menu> or <li> element `tag` whose
// `type` asks for a list style. Called once, as the element is made.
void addListStyleHint(const std::string& tag, litehtml::element& el);

// Numbers every list item under `root` (ListItem elements shown as list
// items; `value` is read on an <li> only) and returns how many it
// numbered. Called at each layout, before the document renders, once
// styles are known.
std::size_t numberListItems(const litehtml::element::ptr& root, const std::shared_ptr<ListWork>& work);

// What numberListItems() hands an element shown as a list item.
class NumberedItem {
public:
    // The item's number for this layout; forgets the marker made before.
    virtual void setNumber(int number, std::shared_ptr<ListWork> work) = 0;

protected:
    ~NumberedItem() = default;
};

// A list item's number and its text marker, made once a layout at the
// first draw that shows it.
class ItemMarker {
public:
    void setNumber(int number, std::shared_ptr<ListWork> work);
    // Draws the text marker of `item`, whose parent's content box lies at
    // (x, y), after litehtml drew the rest of it.
    void draw(litehtml::html_tag& item, litehtml::uint_ptr hdc, int x, int y);

private:
    // What drawing the marker needs, made once a layout.
    struct Marker {
        ListMarkerText text;
        int width = 0;     // of text, in px
        int space = 0;     // the width of a space in the item's font, where `text` is spaced
        int baseline = 0;  // below the content box's top, in px
    };
    const Marker& marker(litehtml::html_tag& item);

    int number_ = 1;
    std::optional<Marker> marker_;
    std::shared_ptr<ListWork> work_;
};

// An element of litehtml's class `Tag` that may be shown as a list item:
// an <li>, or another element the page shows so (a <div> in an <ol>). Its
// number is set by numberListItems(), and its text marker is drawn here
// (ItemMarker); the rest of the box, and a marker drawn as a shape or a
// picture, stay litehtml's.
template <class Tag>
class ListItem : public Tag, public NumberedItem {
public:
    using Tag::Tag;

    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
        if (!marker_ || this->m_display != litehtml::display_list_item ||
            this->m_list_style_type < litehtml::list_style_type_armenian) {
            Tag::draw(hdc, x, y, clip);
            return;
        }
        // litehtml's own marker is left out.
        const litehtml::list_style_type type = this->m_list_style_type;
        this->m_list_style_type = litehtml::list_style_type_none;
        Tag::draw(hdc, x, y, clip);
        this->m_list_style_type = type;
        marker_->draw(*this, hdc, x, y);
    }

    void setNumber(int number, std::shared_ptr<ListWork> work) override {
        if (!marker_) marker_ = std::make_unique<ItemMarker>();
        marker_->setNumber(number, std::move(work));
    }

private:
    std::unique_ptr<ItemMarker> marker_;  // made once the element is numbered as an item
};

}  // namespace kest::web
