#pragma once
// An image of a web page (PNG, JPEG, GIF's first frame or SVG) decoded from
// the bytes a server sent, as a cairo surface at its natural size (1 CSS
// pixel = 1 point). Main thread only, like everything drawn.

#include <memory>
#include <string_view>

typedef struct _cairo_surface cairo_surface_t;

namespace kest::web {

class WebImage {
public:
    // Null when the bytes are no image we can decode (or an empty image).
    static std::shared_ptr<WebImage> decode(std::string_view bytes);

    explicit WebImage(cairo_surface_t* surface);  // takes ownership
    ~WebImage();
    WebImage(const WebImage&) = delete;
    WebImage& operator=(const WebImage&) = delete;

    int width() const;
    int height() const;
    cairo_surface_t* surface() const { return surface_; }

private:
    cairo_surface_t* surface_;
};

}  // namespace kest::web
