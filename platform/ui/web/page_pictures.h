#pragma once
// A page's pictures as a browser's decode cache keeps them: each picture's
// encoded bytes (bounded by the page's byte limits) and its own size, which
// is all the layout needs, and their decoded pixels at the sizes they are
// drawn, within a budget of bytes. Drawing asks for a picture at its size in
// device pixels: it gets what is held (perhaps at another size, to be drawn
// scaled) or nothing, and a worker decodes the picture at that size, a few
// at a time, then asks for one redraw. Pixels not drawn in the last frame
// are let go, least recently drawn first, when the budget needs room; they
// are decoded again when they show again. A picture whose pixels alone at
// its drawn size pass the budget is not decoded, with one log line for the
// page. Main thread only; a decode that comes after the page is gone is
// dropped.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kest {
class Image;
class RasterImage;
}  // namespace kest

namespace kest::web {

class PagePictures {
public:
    // Decodes run at once, as a browser runs a few.
    static constexpr int kMaxDecodes = 4;

    // `redraw` is called (on the main thread, once however many decodes
    // came in between) when pixels came for a picture drawn.
    PagePictures(std::int64_t budgetBytes, std::function<void()> redraw);
    ~PagePictures();
    PagePictures(const PagePictures&) = delete;
    PagePictures& operator=(const PagePictures&) = delete;

    // Files a picture's encoded bytes and its own size in pixels, with its
    // pixels at that size when they are decoded already (kept while the
    // budget has room for them).
    void add(const std::string& url, std::shared_ptr<const std::string> bytes, int width, int height,
             std::shared_ptr<RasterImage> pixels = {});
    // The picture's own size; false for a picture not filed here.
    bool naturalSize(const std::string& url, int& width, int& height) const;
    // A frame begins: what is drawn from now on is what shows.
    void beginFrame() { ++frame_; }
    // The picture to draw at width x height device pixels, or null while
    // none is held; asks for a decode at that size (a raster picture's own
    // size at most) when what is held is not it nor at most twice as large.
    const Image* pictureAt(const std::string& url, int width, int height);

    // The bytes of decoded pixels held now.
    std::int64_t bytesHeld() const { return held_; }

private:
    struct Pixels {
        int width = 0, height = 0;
        std::shared_ptr<const Image> image;
        std::uint64_t drawn = 0;  // the frame it was last drawn in
    };
    struct Picture {
        std::shared_ptr<const std::string> bytes;
        int width = 0, height = 0;
        std::vector<Pixels> pixels;                 // by size
        std::vector<std::pair<int, int>> decoding;  // sizes asked for, not come
        bool vector = false;                        // an SVG, rendered at any size
        bool failed = false;                        // its bytes did not decode
        std::uint64_t refusedIn = 0;                // the frame its pixels found no room in
    };
    struct Decode {
        std::string url;
        int width = 0, height = 0;
    };

    void startDecodes();
    void decoded(const Decode& decode, std::shared_ptr<RasterImage> raster);
    // Files `raster` as the picture's pixels at its size when the budget
    // has room; false when it has none.
    bool keep(Picture& picture, const std::shared_ptr<RasterImage>& raster);
    // Lets go of pixels not drawn in the last frame, least recently drawn
    // first, until `bytes` more fit; false when they cannot.
    bool makeRoom(std::int64_t bytes);

    std::int64_t budget_;
    std::function<void()> redraw_;
    std::unordered_map<std::string, Picture> pictures_;
    std::vector<Decode> waiting_;
    int decodes_ = 0;
    std::int64_t held_ = 0;
    std::uint64_t frame_ = 1;
    bool redrawAsked_ = false;
    bool refusedLogged_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // what the workers' results check
};

}  // namespace kest::web
