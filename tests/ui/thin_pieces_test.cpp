// Thin pieces at scales other than 2: a one-point line is as many device
// pixels thick on every row of a list, wherever the row starts; a line along
// a row's edge stays on that edge; a two-tone line keeps its tones apart; a
// square border is as thick on every side; and a band drawn from a tiled
// picture starts with its own colour, not a blend of its last row. The PNGs
// stay among the test artefacts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/graphics.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/image_view.h"
#include "platform/ui/renderer.h"
#include "render_support.h"

namespace kest {
namespace {

constexpr unsigned kWhite = 0xffffffff;
constexpr unsigned kBlue = 0xff0000ff;
constexpr unsigned kRed = 0xffff0000;
constexpr unsigned kDark = 0xff262626;
constexpr unsigned kLight = 0xff474747;
constexpr unsigned kPage = 0xfff0f0f0;
constexpr unsigned kBand = 0xffe4e8eb;
constexpr unsigned kBandLine = 0xffc9cfd4;

const double kScales[] = {1.1, 1.25, 1.33, 1.5, 1.76, 2, 2.5, 3.3};

std::string percent(double scale) { return std::to_string(int(std::lround(scale * 100))); }

// The pixel edge a coordinate in points rounds to, as every piece rounds.
int edge(double points, double scale) { return int(std::floor(points * scale + 0.5 + 1e-7)); }

// A one-point line's thickness in device pixels: the scale rounded, at
// least one.
int lineThickness(double scale) { return std::max(1, int(std::floor(scale + 0.5 + 1e-7))); }

// The runs of `colour` down column `x`: each as [first, end).
std::vector<std::pair<int, int>> runsDown(const Renderer& r, int x, unsigned colour) {
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < r.pixelHeight(); ++y) {
        if (r.pixel(x, y) != colour) continue;
        if (!runs.empty() && runs.back().second == y)
            ++runs.back().second;
        else
            runs.emplace_back(y, y + 1);
    }
    return runs;
}

// A view that draws a level line through its middle and a plumb one at its
// left, one point wide, as a screen's own drawing does.
class LinesView : public View {
public:
    using View::View;
    void draw(Graphics& g, Rect bounds) override {
        g.drawLine(Point{bounds.minX(), bounds.midY()}, Point{bounds.maxX(), bounds.midY()}, Color::rgb255(0, 0, 255));
        g.drawLine(Point{bounds.minX() + 40.5, bounds.minY()}, Point{bounds.minX() + 40.5, bounds.maxY()},
                   Color::rgb255(255, 0, 0));
    }
};

class ThinPiecesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::filesystem::temp_directory_path() / ("kest-thin-pieces-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // A separator tile, as a list's grey line is.
        std::ofstream(dir_ / "thin_line.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="1">)"
                                              << R"(<rect width="4" height="1" fill="#0000ff"/></svg>)";
        // A two-tone line: a dark point over a light one.
        std::ofstream(dir_ / "thin_two_tone.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="5" height="2" viewBox="0 0 5 2">)"
            << R"(<rect width="5" height="2" fill="#262626"/><rect y="1" width="5" height="1" fill="#474747"/></svg>)";
        // A band 32 points high with a darker last row, tiled across.
        std::ofstream(dir_ / "thin_band.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="32" viewBox="0 0 8 32">)"
            << R"(<rect width="8" height="32" fill="#e4e8eb"/><rect y="31" width="8" height="1" fill="#c9cfd4"/></svg>)";
        ImageLoader::addSearchDirectory(dir_);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    static std::filesystem::path dir_;
};

std::filesystem::path ThinPiecesTest::dir_;

// A list whose rows start at every fraction of a pixel: a separator along
// each row's bottom (a tiled picture), a one-point fill along its top, and a
// level line through its middle drawn by the row itself. Every one of them is
// the same number of device pixels thick on every row, the edge lines lie on
// their row's edges, and nothing else of their colour shows.
TEST_F(ThinPiecesTest, AOnePointLineIsAsThickOnEveryRow) {
    struct ListCase {
        double rowHeight;
        double firstRow;
    };
    for (const ListCase& list : {ListCase{44, 0}, ListCase{45, 0.3}, ListCase{43.5, 10.7}}) {
        for (const double scale : kScales) {
            SCOPED_TRACE("row height " + std::to_string(list.rowHeight) + ", scale " + std::to_string(scale));
            auto root = makeView<View>(Rect{0, 0, 320, 568});
            root->setBackgroundColor(Color::white());
            std::vector<Rect> rows;
            for (double y = list.firstRow; y + list.rowHeight <= 560; y += list.rowHeight) {
                auto row = makeView<LinesView>(Rect{0, y, 320, list.rowHeight});
                row->setBackgroundColor(Color::white());
                auto top = makeView<View>(Rect{0, 0, 320, 1});
                top->setBackgroundColor(Color::rgb255(255, 0, 0));
                auto bottom = makeView<ImageView>(Rect{0, list.rowHeight - 1, 320, 1});
                bottom->setBackgroundColor(Color::pattern("thin_line.png"));
                row->addSubview(top);
                row->addSubview(bottom);
                root->addSubview(row);
                rows.push_back(row->frame());
            }
            Renderer r(root->frame().size, scale);
            r.render(*root);
            keepArtefact(r, "thin_pieces_rows_" + std::to_string(int(list.rowHeight * 10)) + "_" + percent(scale));
            const int t = lineThickness(scale);

            // The red top lines, down a column clear of the red plumb line.
            const auto tops = runsDown(r, int(10 * scale), kRed);
            ASSERT_EQ(tops.size(), rows.size());
            // The blue bottom lines and middle lines alternate down the column.
            const auto blues = runsDown(r, int(10 * scale), kBlue);
            ASSERT_EQ(blues.size(), 2 * rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                SCOPED_TRACE("row at " + std::to_string(rows[i].minY()));
                EXPECT_EQ(tops[i].first, edge(rows[i].minY(), scale)) << "the top line starts on the row's top";
                EXPECT_EQ(tops[i].second - tops[i].first, t);
                const auto& middle = blues[2 * i];
                const auto& bottom = blues[2 * i + 1];
                EXPECT_EQ(middle.second - middle.first, t);
                EXPECT_EQ(bottom.second, edge(rows[i].maxY(), scale)) << "the separator ends on the row's bottom";
                EXPECT_EQ(bottom.second - bottom.first, t);
            }
            // The plumb line is as wide down the whole list.
            const int y = edge(rows[0].midY() + 5, scale);
            int red = 0;
            for (int x = 0; x < r.pixelWidth(); ++x) red += r.pixel(x, y) == kRed;
            EXPECT_EQ(red, t);
        }
    }
}

// The side menu's line of two tones, two points high, at rows starting on
// every fraction: each row shows its dark tone then its light tone, nothing
// between them, and every row alike.
TEST_F(ThinPiecesTest, ATwoToneLineKeepsItsTonesApartAndAlike) {
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        auto root = makeView<View>(Rect{0, 0, 320, 400});
        root->setBackgroundColor(Color::white());
        std::vector<Rect> lines;
        for (double y = 3.1; y < 380; y += 44.3) {
            auto line = makeView<ImageView>(ImageRef::named("thin_two_tone.png").stretchable(2, 1));
            line->setFrame(Rect{0, y, 320, 2});
            root->addSubview(line);
            lines.push_back(line->frame());
        }
        Renderer r(root->frame().size, scale);
        r.render(*root);
        keepArtefact(r, "thin_pieces_two_tone_" + percent(scale));
        const int x = int(100 * scale);
        std::vector<int> dark, light;
        int between = 0;
        for (const Rect& line : lines) {
            int d = 0, l = 0;
            const int from = edge(line.minY(), scale) - 2, to = edge(line.maxY(), scale) + 2;
            for (int y = from; y < to; ++y) {
                const unsigned p = r.pixel(x, y);
                if (p == kDark) {
                    ++d;
                    EXPECT_EQ(l, 0) << "dark below light at y " << y;
                } else if (p == kLight) {
                    ++l;
                } else if (p != kWhite) {
                    ++between;
                }
            }
            dark.push_back(d);
            light.push_back(l);
        }
        EXPECT_EQ(between, 0) << "pixels neither tone nor background";
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_GE(dark[i], 1);
            EXPECT_GE(light[i], 1);
            EXPECT_EQ(dark[i], dark[0]) << "line " << i;
            EXPECT_EQ(light[i], light[0]) << "line " << i;
        }
        // Each tone is as thick as a one-point line: two pixels at 2.
        EXPECT_EQ(dark[0], lineThickness(scale));
        EXPECT_EQ(light[0], lineThickness(scale));
    }
}

// A square border one point wide at fractional places: every side the same
// thickness, all of it the border's colour, and nothing blended beside it.
TEST_F(ThinPiecesTest, ASquareBorderIsAsThickOnEverySide) {
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        auto root = makeView<View>(Rect{0, 0, 200, 200});
        root->setBackgroundColor(Color::white());
        auto box = makeView<View>(Rect{20.3, 30.6, 100.45, 60.35});
        box->setBorderWidth(1);
        box->setBorderColor(Color::rgb255(0, 0, 255));
        root->addSubview(box);
        Renderer r(root->frame().size, scale);
        r.render(*root);
        keepArtefact(r, "thin_pieces_border_" + percent(scale));
        const int t = lineThickness(scale);
        const Rect f = box->frame();
        const int midX = edge(f.midX(), scale), midY = edge(f.midY(), scale);
        const auto down = runsDown(r, midX, kBlue);
        ASSERT_EQ(down.size(), 2u);
        EXPECT_EQ(down[0], std::make_pair(edge(f.minY(), scale), edge(f.minY(), scale) + t));
        EXPECT_EQ(down[1], std::make_pair(edge(f.maxY(), scale) - t, edge(f.maxY(), scale)));
        std::vector<int> across;
        for (int x = 0; x < r.pixelWidth(); ++x)
            if (r.pixel(x, midY) == kBlue) across.push_back(x);
        ASSERT_EQ(int(across.size()), 2 * t);
        EXPECT_EQ(across.front(), edge(f.minX(), scale));
        EXPECT_EQ(across.back() + 1, edge(f.maxX(), scale));
        for (int y = 0; y < r.pixelHeight(); ++y) {
            const unsigned p = r.pixel(midX, y);
            EXPECT_TRUE(p == kWhite || p == kBlue) << "y " << y << ": " << std::hex << p;
        }
    }
}

// A band tiled from a picture whose last row is darker, below a page of
// another grey, at fractional places: the page's colour reaches the band's
// first pixel row, which is the band's colour, and the darker line is at the
// band's bottom, not wrapped round to its top.
TEST_F(ThinPiecesTest, ABandTiledFromAPictureMeetsThePageWithoutADarkerRow) {
    for (const double scale : {1.1, 1.33, 1.5, 2.0, 3.3}) {
        for (const double top : {191.7, 192.0, 104.35}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", band at " + std::to_string(top));
            auto root = makeView<View>(Rect{0, 0, 320, 300});
            root->setBackgroundColor(Color::rgb255(240, 240, 240));
            auto band = makeView<View>(Rect{0, top, 320, 32});
            band->setBackgroundColor(Color::pattern("thin_band.png"));
            root->addSubview(band);
            Renderer r(root->frame().size, scale);
            r.render(*root);
            keepArtefact(r, "thin_pieces_band_" + percent(scale) + "_" + std::to_string(int(top * 100)));
            const int first = edge(top, scale), end = edge(top + 32, scale);
            for (const int x : {0, int(100 * scale) + 1, r.pixelWidth() - 1}) {
                SCOPED_TRACE("x " + std::to_string(x));
                EXPECT_EQ(r.pixel(x, first - 1), kPage);
                for (int y = first; y < first + 10; ++y) ASSERT_EQ(r.pixel(x, y), kBand) << "y " << y;
                EXPECT_EQ(r.pixel(x, end - 1), kBandLine);
                EXPECT_EQ(r.pixel(x, end), kPage);
            }
        }
    }
}

// A line whose ends differ by a rounding error, as a line drawn from a
// sine and a cosine does, is drawn as the level or plumb line it stands for:
// the same pixels, with no soft edge.
class RoundedLinesView : public View {
public:
    RoundedLinesView(Rect frame, bool exact) : View(frame), exact_(exact) {}
    void draw(Graphics& g, Rect bounds) override {
        const Point c = bounds.center();
        for (const double angle : {0.0, M_PI / 2, M_PI, 3 * M_PI / 2}) {
            auto at = [&](double radius) {
                const double dx = std::cos(angle) * radius, dy = std::sin(angle) * radius;
                return exact_ ? Point{c.x + std::round(dx), c.y + std::round(dy)} : Point{c.x + dx, c.y + dy};
            };
            g.drawLine(at(10), at(30), Color::rgb255(0, 0, 255), 1.8);
        }
    }

private:
    bool exact_;
};

TEST_F(ThinPiecesTest, ALineLevelToWithinARoundingErrorIsDrawnAsLevel) {
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        std::vector<unsigned> drawn[2];
        for (const bool exact : {true, false}) {
            auto root = makeView<View>(Rect{0, 0, 100, 100});
            root->setBackgroundColor(Color::white());
            root->addSubview(makeView<RoundedLinesView>(Rect{10.3, 12.7, 70, 70}, exact));
            Renderer r(root->frame().size, scale);
            r.render(*root);
            if (!exact) keepArtefact(r, "thin_pieces_rounded_lines_" + percent(scale));
            for (int y = 0; y < r.pixelHeight(); ++y)
                for (int x = 0; x < r.pixelWidth(); ++x) drawn[exact].push_back(r.pixel(x, y));
        }
        ASSERT_EQ(drawn[0].size(), drawn[1].size());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < drawn[0].size(); ++i) differ += drawn[0][i] != drawn[1][i];
        EXPECT_EQ(differ, 0u);
        for (unsigned p : drawn[0]) ASSERT_TRUE(p == kWhite || p == kBlue) << std::hex << p << " is blended";
    }
}

}  // namespace
}  // namespace kest
