#include "platform/ui/web/selector_match.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kest::web {

namespace {

using litehtml::css_selector;
using litehtml::element;

// Whether an element was found for a selector, and whether it matched
// only with its pseudo-classes left unapplied (select_match_pseudo_class).
enum Found : signed char { kUnknown = -1, kNone = 0, kFound = 1, kFoundPseudo = 3 };

Found foundFrom(int result) {
    if (result == litehtml::select_no_match) return kNone;
    return (result & litehtml::select_match_pseudo_class) ? kFoundPseudo : kFound;
}

// What a pass knows of an element and a selector part.
struct Answers {
    signed char select = -1;    // the element's select() (a mask under 0x40), -1 until asked
    Found ancestor = kUnknown;  // the nearest ancestor matching the part
    Found earlier = kUnknown;   // the earliest sibling before it matching the part
};

// The elements a pass met, numbered from 0 in the order met, in one
// open-addressed table: a pass may meet a hundred thousand of them, and a
// node each would cost an allocation.
class ElementNumbers {
public:
    std::uint32_t count() const { return used_; }

    // The number of `el`, given it where it has none.
    std::uint32_t of(const element* el) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        for (std::size_t i = slotOf(el);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[i];
            if (slot.el == el) return slot.number;
            if (!slot.el) {
                slot = {el, used_};
                return used_++;
            }
        }
    }

private:
    struct Slot {
        const element* el = nullptr;
        std::uint32_t number = 0;
    };
    std::size_t slotOf(const element* el) const {
        // splitmix64's finaliser over the address.
        std::uint64_t h = std::uint64_t(reinterpret_cast<std::uintptr_t>(el));
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        return std::size_t(h ^ (h >> 31)) & (slots_.size() - 1);
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
        for (const Slot& slot : old) {
            if (!slot.el) continue;
            std::size_t i = slotOf(slot.el);
            while (slots_[i].el) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;  // a power of two of them, at most half used
    std::uint32_t used_ = 0;
};

// A selector part, asked with pseudo-classes applied or not.
struct Part {
    const css_selector* selector;
    bool applyPseudo;
    bool operator==(const Part&) const = default;
};

struct PartHash {
    std::size_t operator()(const Part& p) const {
        return std::hash<const void*>()(p.selector) ^ std::size_t(p.applyPseudo);
    }
};

// An element's place among its parent's children that are not text, from
// 1, counting all of them and those of its tag (0: not indexed).
struct Place {
    int position = 0;
    int positionOfType = 0;
    int countOfType = 0;
};

// A parent's children that are not text (those litehtml counts as
// siblings), as they were when indexed: their number and first and last
// child tell whether the children changed since.
struct Siblings {
    bool indexed = false;
    std::size_t childCount = 0;
    const element* first = nullptr;
    const element* last = nullptr;
    std::vector<element*> elements;
    std::unordered_map<std::string, int> countsOfType;
};

// What a pass found: per part, an element's answers by its number, so that
// a part's answers lie together (a byte or three an element).
struct PassMemory {
    int depth = 0;
    ElementNumbers numbers;
    std::unordered_map<Part, std::uint32_t, PartHash> partNumbers;
    std::vector<std::vector<Answers>> answers;  // by part, then element
    std::vector<Place> places;                  // by element
    std::unordered_map<const element*, Siblings> siblings;

    void clear() {
        const int open = depth;
        *this = PassMemory();
        depth = open;
    }

    // Where the answers of `el` for a part lie: it holds while the pass
    // lasts, as elements and parts are added.
    struct Slot {
        std::uint32_t part;
        std::uint32_t element;
    };
    Slot slotOf(const element& el, const css_selector& selector, bool applyPseudo) {
        const auto [it, added] = partNumbers.try_emplace({&selector, applyPseudo}, std::uint32_t(answers.size()));
        if (added) answers.emplace_back();
        return {it->second, numbers.of(&el)};
    }
    Answers get(Slot slot) const {
        const std::vector<Answers>& part = answers[slot.part];
        return slot.element < part.size() ? part[slot.element] : Answers{};
    }
    Answers& at(Slot slot) {
        std::vector<Answers>& part = answers[slot.part];
        if (slot.element >= part.size()) part.resize(std::max<std::size_t>(slot.element + 1, numbers.count()));
        return part[slot.element];
    }
};

PassMemory& memory() {
    thread_local PassMemory m;
    return m;
}

std::string tagOf(const element& el) {
    const char* tag = el.get_tagName();
    return tag ? tag : "";
}

const element* childAt(const element& parent, std::size_t i) { return parent.get_child(int(i)).get(); }

const Siblings& siblingsOf(const element& parent) {
    PassMemory& m = memory();
    Siblings& s = m.siblings[&parent];
    const std::size_t n = parent.get_children_count();
    const element* first = n ? childAt(parent, 0) : nullptr;
    const element* last = n ? childAt(parent, n - 1) : nullptr;
    if (s.indexed && s.childCount == n && s.first == first && s.last == last) return s;
    for (const element* e : s.elements) m.places[m.numbers.of(e)] = Place{};
    s = Siblings{};
    s.indexed = true;
    s.childCount = n;
    s.first = first;
    s.last = last;
    for (std::size_t i = 0; i < n; ++i) {
        const element::ptr child = parent.get_child(int(i));
        if (child && child->get_display() != litehtml::display_inline_text) s.elements.push_back(child.get());
    }
    std::vector<std::uint32_t> numbers;
    numbers.reserve(s.elements.size());
    for (const element* e : s.elements) numbers.push_back(m.numbers.of(e));
    if (m.places.size() < m.numbers.count()) m.places.resize(m.numbers.count());
    for (std::size_t i = 0; i < s.elements.size(); ++i)
        m.places[numbers[i]] = {int(i) + 1, ++s.countsOfType[tagOf(*s.elements[i])], 0};
    for (std::size_t i = 0; i < s.elements.size(); ++i)
        m.places[numbers[i]].countOfType = s.countsOfType[tagOf(*s.elements[i])];
    return s;
}

// `child`'s place among its parent's children, once siblingsOf() has
// indexed them (position 0 where it is not among them).
Place placeOf(const element& child) {
    PassMemory& m = memory();
    const std::uint32_t n = m.numbers.of(&child);
    return n < m.places.size() ? m.places[n] : Place{};
}

// litehtml's test of an index against `an+b` (num a, off b, as the page
// writes them: worked in 64 bits, so that no value overflows).
bool nthHolds(int index, int num, int off) {
    const long long past = (long long)index - off;
    if (num != 0) return past >= 0 && past % num == 0;
    return past == 0;
}

// `el`'s select() for `selector`, asked once a pass.
int remembered(element& el, const css_selector& selector, bool applyPseudo) {
    const PassMemory::Slot slot = memory().slotOf(el, selector, applyPseudo);
    if (const Answers known = memory().get(slot); known.select >= 0) return known.select;
    const int result = el.select(selector, applyPseudo);
    memory().at(slot).select = static_cast<signed char>(result);
    return result;
}

// Whether an ancestor of `el` matches `selector`, as litehtml's
// find_ancestor finds the nearest one.
Found nearestAncestor(const element& el, const css_selector& selector, bool applyPseudo) {
    const PassMemory::Slot slot = memory().slotOf(el, selector, applyPseudo);
    if (const Answers known = memory().get(slot); known.ancestor != kUnknown) return known.ancestor;
    Found found = kNone;
    if (const element::ptr parent = el.parent()) {
        found = foundFrom(remembered(*parent, selector, applyPseudo));
        if (found == kNone) found = nearestAncestor(*parent, selector, applyPseudo);
    }
    memory().at(slot).ancestor = found;
    return found;
}

// Whether a sibling before the child at `index` (from 0) matches
// `selector`, as litehtml's find_sibling finds the earliest one. Each
// sibling's answer is kept, so that the children of a parent are walked
// once a selector.
Found earliestBefore(const Siblings& s, std::size_t index, const css_selector& selector, bool applyPseudo) {
    PassMemory& m = memory();
    std::size_t known = index;
    Found found = kNone;
    for (; known > 0; --known) {
        const Found earlier = m.get(m.slotOf(*s.elements[known], selector, applyPseudo)).earlier;
        if (earlier != kUnknown) {
            found = earlier;
            break;
        }
    }
    for (std::size_t i = known; i < index; ++i) {
        if (found == kNone) found = foundFrom(remembered(*s.elements[i], selector, applyPseudo));
        m.at(m.slotOf(*s.elements[i + 1], selector, applyPseudo)).earlier = found;
    }
    return found;
}

// Whether `condition` is one litehtml gets wrong: `$=` always, `^=` and
// `*=` (and `|=`, `~=`, which it reads as those) with an empty value.
bool mended(const litehtml::css_attribute_selector& condition) {
    switch (condition.condition) {
        case litehtml::select_end_str: return true;
        case litehtml::select_start_str:
        case litehtml::select_contain_str: return condition.val.empty();
        default: return false;
    }
}

}  // namespace

MatchingPass::MatchingPass() { ++memory().depth; }

MatchingPass::~MatchingPass() {
    PassMemory& m = memory();
    if (--m.depth == 0) m.clear();
}

void forgetMatches() { memory().clear(); }

int matchSelector(element& el, const css_selector& selector, bool applyPseudo) {
    int result = el.select(selector.m_right, applyPseudo);
    if (result == litehtml::select_no_match || !selector.m_left) return result;
    const element::ptr parent = el.parent();
    if (!parent) return litehtml::select_no_match;
    const MatchingPass pass;
    const css_selector& left = *selector.m_left;
    Found found = kNone;
    switch (selector.m_combinator) {
        case litehtml::combinator_descendant: found = nearestAncestor(el, left, applyPseudo); break;
        case litehtml::combinator_child: {
            // As litehtml: the parent's whole answer joins the element's.
            const int r = remembered(*parent, left, applyPseudo);
            if (r == litehtml::select_no_match) return r;
            return result != litehtml::select_match_pseudo_class ? result | r : result;
        }
        case litehtml::combinator_adjacent_sibling: {
            const Siblings& s = siblingsOf(*parent);
            const Place place = placeOf(el);
            if (place.position > 1)
                found = foundFrom(remembered(*s.elements[std::size_t(place.position) - 2], left, applyPseudo));
            break;
        }
        case litehtml::combinator_general_sibling: {
            const Siblings& s = siblingsOf(*parent);
            if (const Place place = placeOf(el); place.position > 0)
                found = earliestBefore(s, std::size_t(place.position) - 1, left, applyPseudo);
            break;
        }
    }
    if (found == kNone) return litehtml::select_no_match;
    return found == kFoundPseudo ? result | litehtml::select_match_pseudo_class : result;
}

bool isNthChild(const element& parent, const element& child, int num, int off, bool ofType) {
    const MatchingPass pass;
    siblingsOf(parent);
    const Place place = placeOf(child);
    return place.position > 0 && nthHolds(ofType ? place.positionOfType : place.position, num, off);
}

bool isNthLastChild(const element& parent, const element& child, int num, int off, bool ofType) {
    const MatchingPass pass;
    const Siblings& s = siblingsOf(parent);
    const Place place = placeOf(child);
    if (place.position == 0) return false;
    const int fromEnd =
        ofType ? place.countOfType - place.positionOfType + 1 : int(s.elements.size()) - place.position + 1;
    return nthHolds(fromEnd, num, off);
}

bool isOnlyChild(const element& parent, const element& child, bool ofType) {
    const MatchingPass pass;
    const Siblings& s = siblingsOf(parent);
    if (!ofType) return s.elements.size() <= 1;
    const auto it = s.countsOfType.find(tagOf(child));
    return it == s.countsOfType.end() || it->second <= 1;
}

bool hasMendedConditions(const litehtml::css_element_selector& part) {
    return std::any_of(part.m_attrs.begin(), part.m_attrs.end(), mended);
}

bool meetsMendedConditions(const element& el, const litehtml::css_element_selector& part,
                           litehtml::css_element_selector& rest) {
    rest.m_tag = part.m_tag;
    rest.m_attrs.clear();
    for (const auto& condition : part.m_attrs) {
        if (!mended(condition)) {
            rest.m_attrs.push_back(condition);
            continue;
        }
        // An empty value matches nothing; `$=` holds where the value ends
        // with it.
        const char* value = el.get_attr(condition.attribute.c_str());
        if (condition.val.empty() || !value || !std::string_view(value).ends_with(condition.val)) return false;
    }
    return true;
}

}  // namespace kest::web
