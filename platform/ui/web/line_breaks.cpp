#include "platform/ui/web/line_breaks.h"

#include <litehtml.h>

#include <cstring>
#include <vector>

namespace kest::web {

namespace {

using litehtml::element;

// Sets a tag's display where litehtml keeps it; the class only names
// html_tag's own member.
class TagDisplay : public litehtml::html_tag {
public:
    static void hide(litehtml::html_tag& tag) { tag.*& TagDisplay::m_display = litehtml::display_none; }
};

bool inlineLevel(litehtml::style_display d) {
    return d == litehtml::display_inline || d == litehtml::display_inline_block ||
           d == litehtml::display_inline_table || d == litehtml::display_inline_text;
}

bool isLineBreak(const element& el) {
    const char* tag = el.get_tagName();
    return tag && strcasecmp(tag, "br") == 0 && el.get_display() == litehtml::display_inline_block &&
           el.get_clear() == litehtml::clear_none;
}

// An element and where its children are being walked.
struct Frame {
    const element* el;
    int child;
};

// What the flow meets first from a point of a block's content.
enum class Next { Inline, Block, End };

// What the flow meets first from the child `path.back()` is at, going back
// (`step` -1) or on (+1): inline content, a block, or, at a block's end or
// start, nothing; at the end of an inline element the walk goes on in its
// parent.
Next nextInFlow(const std::vector<Frame>& path, int step) {
    for (std::size_t level = path.size(); level-- > 0;) {
        const element& parent = *path[level].el;
        const int count = int(parent.get_children_count());
        for (int i = path[level].child + step; i >= 0 && i < count; i += step) {
            const element::ptr sibling = parent.get_child(i);
            if (!passedOver(*sibling)) return inlineLevel(sibling->get_display()) ? Next::Inline : Next::Block;
        }
        if (parent.get_display() != litehtml::display_inline) return Next::End;
    }
    return Next::End;
}

void collect(std::vector<Frame>& path, std::vector<litehtml::html_tag*>& dropped) {
    const element& el = *path.back().el;
    for (int i = 0; i < int(el.get_children_count()); ++i) {
        path.back().child = i;
        const element::ptr child = el.get_child(i);
        auto* br = dynamic_cast<LineBreak*>(child.get());
        if (br) br->opensBlankLine = false;
        if (isLineBreak(*child)) {
            const Next before = nextInFlow(path, -1), after = nextInFlow(path, +1);
            if (before == Next::Inline && after != Next::Inline)
                if (auto* tag = dynamic_cast<litehtml::html_tag*>(child.get())) dropped.push_back(tag);
            if (br) br->opensBlankLine = before != Next::Inline && after != Next::Block;
            continue;
        }
        path.push_back({child.get(), 0});
        collect(path, dropped);
        path.pop_back();
    }
}

}  // namespace

bool passedOver(const element& el) {
    const litehtml::element_position position = el.get_element_position();
    return el.is_white_space() || el.is_comment() || el.get_display() == litehtml::display_none ||
           el.get_float() != litehtml::float_none || position == litehtml::element_position_absolute ||
           position == litehtml::element_position_fixed;
}

void settleLineBreaks(const std::shared_ptr<litehtml::element>& root) {
    if (!root) return;
    // Every <br> is judged with the others still in place, so that of two
    // in a row before a block only the second is dropped.
    std::vector<Frame> path{{root.get(), 0}};
    std::vector<litehtml::html_tag*> dropped;
    collect(path, dropped);
    for (litehtml::html_tag* br : dropped) TagDisplay::hide(*br);
}

}  // namespace kest::web
