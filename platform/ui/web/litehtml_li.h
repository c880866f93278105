#pragma once
// litehtml's class for <li>, which Debian's liblitehtml-dev builds into the
// library but installs no header for. Included only by the web view's
// sources, after <litehtml.h>.
//
// The page's element classes derive from litehtml's own to cap font sizes
// (html_document.cpp), and a list item must stay an el_li: its render()
// numbers the item, counting the earlier <li> under its parent from the
// parent's `start`, and stores the number as the attribute "list_index",
// which html_tag's marker drawing turns into "1.", "a." or "I.". This
// declaration matches the library's class: its constructor and render() are
// defined there (the library's vtable for it names these two and its
// destructor, all else is html_tag's), and its one member, a flag set once
// the item has its number, sits in html_tag's tail padding.

#include <litehtml.h>

#include <memory>

namespace litehtml {

class el_li : public html_tag {
public:
    explicit el_li(const std::shared_ptr<document>& doc);
    int render(int x, int y, int max_width, bool second_pass = false) override;

private:
    bool m_index_initialized = false;
};

}  // namespace litehtml

// The library's constructor writes the flag at byte 0x4ec of an html_tag of
// 0x4f0 bytes: in its tail padding, where this declaration puts it too.
static_assert(sizeof(litehtml::html_tag) == 0x4f0, "litehtml's html_tag changed: check el_li's declaration");
static_assert(sizeof(litehtml::el_li) == sizeof(litehtml::html_tag),
              "el_li's flag must lie in html_tag's tail padding, as in the library");
