#pragma once
// The Referer a page's requests carry (its style sheets, the sheets they
// import, its pictures), as a browser's default policy,
// strict-origin-when-cross-origin, sends it:
//   - within the origin (scheme, host and port) of `from`: its whole
//     address but its fragment;
//   - to another origin: only that origin, "scheme://host[:port]/";
//   - from https to plain http: nothing (an empty text: send no header).
// A user name and password in `from` are never sent, nor is anything from an
// address without a host. `from` is the page's address (or the importing
// sheet's), `to` the address asked for. Any thread.

#include <string>

namespace kest::web {

std::string pageReferrer(const std::string& from, const std::string& to);

}  // namespace kest::web
