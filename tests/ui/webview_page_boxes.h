#pragma once
// Web view tests that lay small pages out the width of the phone's window
// (320 px) and check them: a table of pages, each with an element and the
// border box a browser gives it, and a page drawn over white at scale 1,
// its pixels read as 0xRRGGBB and kept among the artefacts.
//
//   expectPageBoxes({{"cellpadding", page("<table cellpadding=10>..."), "c", Rect{10, 10, 36, 40}}});
//   DrawnPage drawn(html, 120, "shot_name");
//   EXPECT_EQ(drawn.at(160, 11), 0xc00000u);

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/web/html_document.h"
#include "platform/ui/web/html_document_probe.h"
#include "tests/ui/render_support.h"

namespace kest {

// A page, one of its elements (by id) and its border box as a browser lays
// it out.
struct PageBoxCase {
    const char* name;
    std::string html;
    const char* id;
    Rect want;
};

// Lays each page out 320 px wide and checks its element's box.
inline void expectPageBoxes(const std::vector<PageBoxCase>& cases) {
    for (const PageBoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        web::HtmlDocument doc(c.html, "http://127.0.0.1/");
        doc.layout(320, 504);
        std::map<std::string, Rect> byId;
        for (const auto& b : web::HtmlDocumentProbe::boxes(doc))
            if (!b.id.empty()) byId[b.id] = b.box;
        ASSERT_TRUE(byId.count(c.id));
        const Rect& got = byId[c.id];
        EXPECT_EQ(got, c.want) << "laid out at " << got.x() << "," << got.y() << ", " << got.width() << " x "
                               << got.height();
    }
}

// A page laid out 320 px wide and its top `height` px drawn over white,
// kept as `shot`.png among the artefacts.
class DrawnPage {
public:
    DrawnPage(const std::string& html, int height, const std::string& shot)
        : doc_(std::make_unique<web::HtmlDocument>(html, "http://127.0.0.1/")) {
        doc_->layout(kWidth, 504);
        pixels_ = drawnOnWhite(
            kWidth, height,
            [&](Graphics& g) {
                doc_->draw(g, Rect{0, 0, double(kWidth), double(height)});
            },
            shot);
    }
    // The colour at a pixel, 0xRRGGBB.
    unsigned at(int x, int y) const { return pixels_[std::size_t(y) * kWidth + x] & 0xffffff; }
    // The pixels darker than mid-grey in [x0, x1) x [y0, y1).
    int inked(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += (at(x, y) & 0xff) < 0x80;
        return n;
    }

private:
    static constexpr int kWidth = 320;
    std::unique_ptr<web::HtmlDocument> doc_;
    std::vector<unsigned> pixels_;
};

}  // namespace kest
