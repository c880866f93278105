#include "platform/ui/web/web_image.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kest::web {

namespace {

// Largest side we keep of a page image, in pixels (a bound on memory).
constexpr int kMaxSide = 4096;

bool looksLikeSvg(std::string_view bytes) {
    std::string_view head = bytes.substr(0, 1024);
    return head.find("<svg") != std::string_view::npos;
}

cairo_surface_t* fromSvg(std::string_view bytes) {
    GError* error = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &error);
    if (!handle) {
        if (error) g_error_free(error);
        return nullptr;
    }
    double w = 0, h = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w <= 0 || h <= 0) {
        RsvgRectangle viewport{0, 0, 0, 0};
        gboolean hasViewBox = FALSE;
        rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr, &hasViewBox, &viewport);
        w = hasViewBox ? viewport.width : 0;
        h = hasViewBox ? viewport.height : 0;
    }
    cairo_surface_t* surface = nullptr;
    int pw = static_cast<int>(std::ceil(w)), ph = static_cast<int>(std::ceil(h));
    if (pw > 0 && ph > 0 && pw <= kMaxSide && ph <= kMaxSide) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
        cairo_t* cr = cairo_create(surface);
        RsvgRectangle r{0, 0, w, h};
        rsvg_handle_render_document(handle, cr, &r, nullptr);
        cairo_destroy(cr);
    }
    g_object_unref(handle);
    return surface;
}

// Copies a pixbuf's RGB(A) rows into a premultiplied ARGB surface.
cairo_surface_t* fromPixbuf(GdkPixbuf* pixbuf) {
    int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return nullptr;
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(surface);
    unsigned char* dst = cairo_image_surface_get_data(surface);
    int dstStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        const guchar* src = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        auto* row = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * dstStride);
        for (int x = 0; x < w; ++x) {
            const guchar* p = src + static_cast<std::ptrdiff_t>(x) * channels;
            unsigned a = alpha ? p[3] : 255;
            unsigned r = p[0] * a / 255, g = p[1] * a / 255, b = p[2] * a / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

cairo_surface_t* fromRaster(std::string_view bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
    if (error) g_clear_error(&error);
    ok = gdk_pixbuf_loader_close(loader, &error) && ok;
    if (error) g_clear_error(&error);
    cairo_surface_t* surface = nullptr;
    // The first frame of an animation is the loader's pixbuf.
    if (GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) surface = fromPixbuf(pixbuf);
    g_object_unref(loader);
    return surface;
}

}  // namespace

std::shared_ptr<WebImage> WebImage::decode(std::string_view bytes) {
    if (bytes.empty()) return nullptr;
    cairo_surface_t* surface = looksLikeSvg(bytes) ? fromSvg(bytes) : fromRaster(bytes);
    if (!surface) return nullptr;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::make_shared<WebImage>(surface);
}

WebImage::WebImage(cairo_surface_t* surface) : surface_(surface) {}

WebImage::~WebImage() { cairo_surface_destroy(surface_); }

int WebImage::width() const { return cairo_image_surface_get_width(surface_); }

int WebImage::height() const { return cairo_image_surface_get_height(surface_); }

}  // namespace kest::web
