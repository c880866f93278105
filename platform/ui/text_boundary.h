#pragma once
// Where the caret may stand in a text: between the characters a reader sees
// (extended grapheme clusters, from ICU's character break iterator), never
// inside a surrogate pair, a flag, a skin-toned emoji, an emoji with its
// variation selector or a letter with its combining marks. Every text input
// steps, deletes and places the caret through these, so all of them agree.
//
// Positions are in UTF-16 code units, as the text inputs count them. Any
// thread; no state is shared between threads.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kest {

// The boundary before `position` (0 at the start). A position inside a
// character counts from the boundary that starts the character.
std::size_t characterBoundaryBefore(std::u16string_view text, std::size_t position);

// The boundary after `position` (the text's length at the end).
std::size_t characterBoundaryAfter(std::u16string_view text, std::size_t position);

// `position` if it is a boundary, else the boundary that starts the character
// it falls in; a position past the end gives the length.
std::size_t characterBoundaryAtOrBefore(std::u16string_view text, std::size_t position);

// Every boundary in order, 0 and the length included (just 0 for an empty text).
std::vector<std::size_t> characterBoundaries(std::u16string_view text);

// A UTF-8 text without its last character (a composition's backspace).
std::string withoutLastCharacter(std::string_view utf8);

// What a text input bound to `most` UTF-16 code units (nullopt: no bound)
// takes of `utf8` typed or pasted over `replaced` units of its text of
// `length` units: the longest start of it that ends on a character boundary
// and keeps the text within the bound (all of it where it fits, nothing
// where the text is already that long).
std::string boundedInsertion(std::string_view utf8, std::size_t length, std::size_t replaced,
                             std::optional<std::size_t> most);

// A text input's edit of its UTF-8 `text`: the range [location, location +
// length) put within the text's UTF-16 units (`units` gets them), and what
// of `wanted` goes there within `most` units (boundedInsertion).
std::string fittedEdit(std::string_view text, std::size_t& location, std::size_t& length, std::string_view wanted,
                       std::optional<std::size_t> most, std::u16string& units);

}  // namespace kest
