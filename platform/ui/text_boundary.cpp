/*
 * Finds the caret positions a reader expects by using an ICU character break iterator kept per
 * thread. When ICU gives no iterator, each function falls back to stepping over whole surrogate
 * pairs. The editing helpers convert UTF-8 to UTF-16, cut at those boundaries and convert back.
 * Each call re-targets the thread's one iterator, so a returned iterator is valid only until the
 * next call on that thread.
 */
#include "platform/ui/text_boundary.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

#include "platform/foundation/text_util.h"

namespace kest {

namespace {

// A character break iterator set on `text`, one per thread (making one costs
// far more than setting its text). Null if ICU has none to give.
icu::BreakIterator* iteratorOver(std::u16string_view text) {
    // The iterator is made once per thread; if creation fails it stays null for the thread, and
    // every later call uses the code-point fallback.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    thread_local icu::UnicodeString held;
    if (!iterator) return nullptr;
    // The iterator reads the text in place: `held` aliases it until the next call.
    held.setTo(false, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()));
    iterator->setText(held);
    return iterator.get();
}

bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Without ICU, a code point is a character.
std::size_t codePointBefore(std::u16string_view u, std::size_t position) {
    if (position == 0) return 0;
    // Steps back over a whole pair: in "a😀", the units are a, D83D, DE00, and position 3 gives 1.
    return position - (position >= 2 && isLowSurrogate(u[position - 1]) ? 2 : 1);
}
std::size_t codePointAfter(std::u16string_view u, std::size_t position) {
    if (position >= u.size()) return u.size();
    return position + (position + 1 < u.size() && isLowSurrogate(u[position + 1]) ? 2 : 1);
}

}  // namespace

std::size_t characterBoundaryBefore(std::u16string_view text, std::size_t position) {
    // A position past the end counts from the end.
    if (position > text.size()) position = text.size();
    if (position == 0) return 0;
    icu::BreakIterator* it = iteratorOver(text);
    if (!it) return codePointBefore(text, position);
    const int32_t before = it->preceding(int32_t(position));
    return before == icu::BreakIterator::DONE ? 0 : std::size_t(before);
}

std::size_t characterBoundaryAfter(std::u16string_view text, std::size_t position) {
    if (position >= text.size()) return text.size();
    icu::BreakIterator* it = iteratorOver(text);
    if (!it) return codePointAfter(text, position);
    const int32_t after = it->following(int32_t(position));
    return after == icu::BreakIterator::DONE ? text.size() : std::size_t(after);
}

std::size_t characterBoundaryAtOrBefore(std::u16string_view text, std::size_t position) {
    if (position >= text.size()) return text.size();
    if (position == 0) return 0;
    icu::BreakIterator* it = iteratorOver(text);
    // A low surrogate at the position lies inside a pair, so the pair's start is returned.
    if (!it) return isLowSurrogate(text[position]) ? position - 1 : position;
    if (it->isBoundary(int32_t(position))) return position;
    const int32_t before = it->preceding(int32_t(position));
    return before == icu::BreakIterator::DONE ? 0 : std::size_t(before);
}

std::vector<std::size_t> characterBoundaries(std::u16string_view text) {
    std::vector<std::size_t> out{0};
    if (text.empty()) return out;
    icu::BreakIterator* it = iteratorOver(text);
    if (!it) {
        for (std::size_t p = 0; p < text.size();) out.push_back(p = codePointAfter(text, p));
        return out;
    }
    // The iterator starts at 0, already in out; each next() adds the following boundary, ending
    // with the length.
    it->first();
    for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) out.push_back(std::size_t(p));
    return out;
}

std::string withoutLastCharacter(std::string_view utf8) {
    const std::u16string u = utf8ToUtf16(utf8);
    return utf16ToUtf8(std::u16string_view(u).substr(0, characterBoundaryBefore(u, u.size())));
}

std::string boundedInsertion(std::string_view utf8, std::size_t length, std::size_t replaced,
                             std::optional<std::size_t> most) {
    // kept counts the units left after the replaced range goes; replaced is capped at length. With
    // length 10, replaced 3 and most 12, kept is 7 and room is 5.
    const std::size_t kept = length - std::min(replaced, length);
    const std::size_t room = !most ? utf8.size() : *most > kept ? *most - kept : 0;
    // A UTF-8 byte count never falls below its UTF-16 unit count, so the byte test skips the
    // counting when it passes.
    if (utf8.size() <= room || utf16Length(utf8) <= room) return std::string(utf8);
    const std::u16string u = utf8ToUtf16(utf8);
    // The first boundary at or past `room`, else the one before it.
    std::size_t cut = room == 0 ? 0 : characterBoundaryAfter(u, room - 1);
    if (cut > room) cut = characterBoundaryBefore(u, cut);
    return utf16ToUtf8(std::u16string_view(u).substr(0, cut));
}

std::string fittedEdit(std::string_view text, std::size_t& location, std::size_t& length, std::string_view wanted,
                       std::optional<std::size_t> most, std::u16string& units) {
    // location and length are clamped in place, so the caller's range ends up inside the text it
    // edits.
    units = utf8ToUtf16(text);
    location = std::min(location, units.size());
    length = std::min(length, units.size() - location);
    return boundedInsertion(wanted, units.size(), length, most);
}

}  // namespace kest
