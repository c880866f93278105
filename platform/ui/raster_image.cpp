/*
 * Decodes image bytes into premultiplied ARGB cairo surfaces and encodes them back as PNG or JPEG.
 * Raster formats go through a gdk-pixbuf loader fed in 64 KiB pieces. Its size-prepared signal
 * checks the header's size against keptSize and the caller's Admit before the pixels' memory is
 * taken. SVG goes through librsvg, with the same side limit applied to the document's size. Every
 * decoder's surface passes through decoded(), which drops failed surfaces and wraps good ones in a
 * RasterImage that owns them. Process-wide atomic counters, and an optional header observer
 * guarded by a mutex, let tests see what decoding did.
 */
#include "platform/ui/raster_image.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <jpeglib.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/log.h"
#include "platform/ui/geometry.h"
#include "platform/ui/graphics.h"

namespace kest {

namespace {

constexpr int kMaxSide = RasterImage::kMaxSide;

// Whether an image of w x h pixels is one we make: no side above kMaxSide,
// no more than kMaxBytes at 4 bytes a pixel (in 64 bits: a header may claim
// any size).
bool keptSize(std::int64_t w, std::int64_t h) {
    // Example: 4096 x 4096 gives 67,108,864 bytes, exactly kMaxBytes, and is kept; 4097 x 10 fails
    // the side test. Zero or negative sizes, which a header can report, are refused by the first
    // two tests.
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h * 4 <= RasterImage::kMaxBytes;
}

// Shared by every decoding thread; atomics let concurrent decodes count without a lock, and
// decodeCounts() reads them.
std::atomic<std::uint64_t> headersRead{0};
std::atomic<std::uint64_t> refusedByHeader{0};
std::atomic<std::uint64_t> pixelsDecoded{0};

// Function-local statics, so the mutex and the observer are constructed on first use whatever the
// order of static initialisation.
std::mutex& observerMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<const RasterImage::HeaderObserver>& headerObserver() {
    static std::shared_ptr<const RasterImage::HeaderObserver> observer;
    return observer;
}

// The shared_ptr is copied under the lock and called outside it. An observer that blocks, as tests
// do to hold decoding, therefore does not hold the mutex, and a concurrent setHeaderObserver
// cannot destroy the function while it runs.
void tellObserver(int w, int h) {
    std::shared_ptr<const RasterImage::HeaderObserver> observer;
    {
        std::lock_guard lock(observerMutex());
        observer = headerObserver();
    }
    if (observer && *observer) (*observer)(w, h);
}

// Only the first 1024 bytes are searched, so a document whose "<svg" appears later goes to the
// raster path instead.
bool looksLikeSvg(std::string_view bytes) {
    std::string_view head = bytes.substr(0, 1024);
    return head.find("<svg") != std::string_view::npos;
}

// The SVG rendered at its own size (rounded up), or at `target` pixels when
// that is given.
cairo_surface_t* fromSvg(std::string_view bytes, const RasterImage::Admit& admit, const int target[2] = nullptr) {
    GError* error = nullptr;
    // A document that fails to parse gives null; the GError is freed on that path.
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &error);
    if (!handle) {
        if (error) g_error_free(error);
        return nullptr;
    }
    double w = 0, h = 0;
    // The intrinsic pixel size is preferred. When it is missing or not positive, the viewBox size
    // is used, or 0 without a viewBox, which the limit test below then refuses.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w <= 0 || h <= 0) {
        RsvgRectangle viewport{0, 0, 0, 0};
        gboolean hasViewBox = FALSE;
        rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr, &hasViewBox, &viewport);
        w = hasViewBox ? viewport.width : 0;
        h = hasViewBox ? viewport.height : 0;
    }
    cairo_surface_t* surface = nullptr;
    const double cw = std::ceil(w), ch = std::ceil(h);  // whatever the document claims
    const int pw = target ? target[0] : static_cast<int>(cw);
    const int ph = target ? target[1] : static_cast<int>(ch);
    // The side limit is tested on the document's rounded-up size, while admit sees the output
    // size: the target when one is given, else that rounded size. An empty admit admits
    // everything.
    if (cw >= 1 && ch >= 1 && cw <= kMaxSide && ch <= kMaxSide && (!admit || admit(pw, ph))) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
        cairo_t* cr = cairo_create(surface);
        // Maps the rounded-up document size onto the output. A 100.4 x 50 document has cw 101 and
        // ch 50; with a target of 202 x 100 the scale is 2 x 2.
        cairo_scale(cr, double(pw) / cw, double(ph) / ch);
        RsvgRectangle r{0, 0, w, h};
        rsvg_handle_render_document(handle, cr, &r, nullptr);
        cairo_destroy(cr);
        // Rendered SVG pixels are counted too, so pixelsDecoded covers both decoders.
        pixelsDecoded += static_cast<std::uint64_t>(pw) * static_cast<std::uint64_t>(ph);
    }
    // The handle is released on every path; the surface, or null, goes to the caller.
    g_object_unref(handle);
    return surface;
}

// Copies a pixbuf's RGB(A) rows into a premultiplied ARGB surface.
cairo_surface_t* fromPixbuf(GdkPixbuf* pixbuf) {
    int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    // The pixbuf's own size is tested here as well, whatever the header path decided.
    if (!keptSize(w, h)) return nullptr;
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    // Rows are stride bytes apart, and the stride can exceed width * channels because of padding,
    // so each row is addressed by the stride.
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Cairo requires a flush before its data is written directly and mark_dirty afterwards.
    cairo_surface_flush(surface);
    unsigned char* dst = cairo_image_surface_get_data(surface);
    int dstStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        const guchar* src = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        auto* row = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * dstStride);
        for (int x = 0; x < w; ++x) {
            const guchar* p = src + static_cast<std::ptrdiff_t>(x) * channels;
            // Without alpha the channel count is 3 and p[3] is never read. Alpha is then 255, so
            // the colours pass through unchanged.
            unsigned a = alpha ? p[3] : 255;
            // Premultiplies by integer division: red 200 at alpha 128 gives 200 * 128 / 255 = 100.
            unsigned r = p[0] * a / 255, g = p[1] * a / 255, b = p[2] * a / 255;
            // Cairo's ARGB32 is one native-endian 32-bit word per pixel, with alpha in the top
            // byte.
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// One picture going through gdk-pixbuf's loader.
struct PixbufDecode {
    bool refused = false;                       // its header gave a size we do not keep
    const RasterImage::Admit* admit = nullptr;  // asked once the size is known and kept
    bool asked = false;                         // whether it was
    const int* target = nullptr;                // the size to decode at, when given
};

// The loader read the header: a size we do not keep is refused here, before
// the loader takes the pixels' memory. A size of 0 x 0 makes every loader
// stop with an error instead of decoding (a loader scales to the size set
// here), and the writing stops too.
void sizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    // Counted and observed before the size test, so refused headers are counted as well.
    ++headersRead;
    tellObserver(width, height);
    auto* decode = static_cast<PixbufDecode*>(data);
    if (keptSize(width, height)) {
        // Records that admit was consulted here, so fromRaster does not ask it a second time for
        // this picture.
        decode->asked = true;
        if (!decode->admit || !*decode->admit || (*decode->admit)(width, height)) {
            // The loader decodes at the size set here: JPEG's smaller at
            // once, the others scaled down as they are read.
            if (decode->target) gdk_pixbuf_loader_set_size(loader, decode->target[0], decode->target[1]);
            return;
        }
    } else {
        // Only a refusal by the size limits is counted here; a refusal by admit is not.
        ++refusedByHeader;
    }
    decode->refused = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// Adds each updated rectangle's area. An interlaced or progressive picture reports rows again on
// each pass, so the total can exceed width * height.
void areaUpdated(GdkPixbufLoader*, int, int, int width, int height, gpointer) {
    if (width > 0 && height > 0)
        pixelsDecoded += static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

// The bytes go to the loader a piece at a time, so that nothing past the
// piece holding a refused header is read.
constexpr std::size_t kPiece = 64 * 1024;

cairo_surface_t* fromRaster(std::string_view bytes, const RasterImage::Admit& admit, const int target[2] = nullptr) {
    // The handlers fire only inside the write and close calls below, while `decode` on this stack
    // frame is still alive.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    PixbufDecode decode;
    decode.admit = &admit;
    decode.target = target;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(sizePrepared), &decode);
    g_signal_connect(loader, "area-updated", G_CALLBACK(areaUpdated), nullptr);
    GError* error = nullptr;
    bool ok = true;
    // Stops at the first failed write, or as soon as the header was refused, so the remaining
    // bytes never reach the loader. Example: 200 KiB is written as pieces of 64, 64, 64 and 8 KiB.
    for (std::size_t at = 0; ok && !decode.refused && at < bytes.size(); at += kPiece) {
        const std::size_t size = std::min(kPiece, bytes.size() - at);
        ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data() + at), size, &error);
        // Cleared after each piece so the next call gets an empty GError, as GLib requires.
        if (error) g_clear_error(&error);
    }
    // Close runs even after a refusal so the loader finishes. A refusal alone is enough to fail
    // the decode, whatever close returns.
    ok = gdk_pixbuf_loader_close(loader, &error) && ok && !decode.refused;
    if (error) g_clear_error(&error);
    cairo_surface_t* surface = nullptr;
    // The first frame of an animation is the loader's pixbuf.
    if (GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) {
        // A text format gives its size only once read whole: asked now.
        if (decode.asked || !admit || admit(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)))
            surface = fromPixbuf(pixbuf);
    }
    // The loader is released on every path; the surface belongs to the caller.
    g_object_unref(loader);
    return surface;
}

}  // namespace

std::shared_ptr<RasterImage> RasterImage::decode(std::string_view bytes) { return decode(bytes, Admit{}); }

std::shared_ptr<RasterImage> RasterImage::decode(std::string_view bytes, const Admit& admit) {
    // Empty input gives null before any decoder is created.
    if (bytes.empty()) return nullptr;
    return decoded(looksLikeSvg(bytes) ? fromSvg(bytes, admit) : fromRaster(bytes, admit));
}

std::shared_ptr<RasterImage> RasterImage::decodeAt(std::string_view bytes, int width, int height) {
    // The target is validated up front. Admit is empty here, so only keptSize can refuse a raster
    // header.
    if (bytes.empty() || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return nullptr;
    const int target[2] = {width, height};
    return decoded(looksLikeSvg(bytes) ? fromSvg(bytes, Admit{}, target) : fromRaster(bytes, Admit{}, target));
}

std::shared_ptr<RasterImage> RasterImage::decoded(cairo_surface_t* surface) {
    if (!surface) return nullptr;
    // A surface in an error state, such as after a failed allocation, is destroyed instead of
    // wrapped.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::make_shared<RasterImage>(surface);
}

RasterImage::DecodeCounts RasterImage::decodeCounts() {
    // Each counter is loaded separately, so while other threads are decoding, the three values can
    // come from slightly different moments.
    return DecodeCounts{headersRead.load(), refusedByHeader.load(), pixelsDecoded.load()};
}

void RasterImage::setHeaderObserver(HeaderObserver observer) {
    // An empty function is stored as null, so tellObserver's single pointer test skips it. The
    // function is shared and const, so a reader's copy keeps it alive after it is replaced.
    auto shared = observer ? std::make_shared<const HeaderObserver>(std::move(observer)) : nullptr;
    std::lock_guard lock(observerMutex());
    headerObserver() = std::move(shared);
}

RasterImage::RasterImage(cairo_surface_t* surface) : surface_(surface) {}

// Releases the one surface reference this object took ownership of.
RasterImage::~RasterImage() { cairo_surface_destroy(surface_); }

int RasterImage::width() const { return cairo_image_surface_get_width(surface_); }

int RasterImage::height() const { return cairo_image_surface_get_height(surface_); }

std::shared_ptr<RasterImage> RasterImage::fromFile(const std::filesystem::path& file) {
    // An unreadable file and undecodable bytes both give null.
    std::optional<std::string> bytes = Files::read(file);
    if (!bytes) return nullptr;
    return decode(*bytes);
}

std::shared_ptr<RasterImage> RasterImage::drawn(Size points, double scale, const std::function<void(Graphics&)>& draw) {
    // Example: 100 x 50 points at scale 2 gives 200 x 100 pixels; a side that rounds to 0 is
    // refused.
    const int w = int(std::lround(points.width * scale));
    const int h = int(std::lround(points.height * scale));
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    // After this scale the callback draws in points.
    cairo_scale(cr, scale, scale);
    {
        // Graphics is scoped so that it is destroyed before its cairo context.
        Graphics g(cr);
        if (draw) draw(g);
    }
    cairo_destroy(cr);
    // The flush lets readers of the surface data see the drawn pixels.
    cairo_surface_flush(surface);
    return std::make_shared<RasterImage>(surface);
}

std::shared_ptr<RasterImage> RasterImage::scaledTo(int w, int h) const {
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    // Maps the source size onto the target: 400 x 200 scaled to 100 x 100 uses factors 0.25 and
    // 0.5.
    cairo_scale(cr, double(w) / width(), double(h) / height());
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // PAD repeats the edge pixels, so the smooth filter does not blend transparency from outside
    // the source into the borders.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::make_shared<RasterImage>(surface);
}

namespace {

// One JPEG encoding: its input, the encoder's output and the long jump
// target of libjpeg's errors, all in memory so a long jump clobbers nothing.
struct JpegErrors {
    jpeg_error_mgr mgr;  // first: libjpeg hands back its address
    std::jmp_buf jump;
};

struct JpegJob {
    JpegErrors errors;
    std::vector<unsigned char> rgb;  // rows of RGB, made before libjpeg runs
    int width = 0;
    int height = 0;
    int quality = 75;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

bool compress(JpegJob& job) {
    jpeg_compress_struct cinfo{};
    cinfo.err = jpeg_std_error(&job.errors.mgr);
    // A captureless lambda converts to the function pointer libjpeg expects. It jumps back to
    // compress instead of letting libjpeg's default handler end the process.
    job.errors.mgr.error_exit = [](j_common_ptr info) {
        std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
    };
    // setjmp returns 0 when the jump target is set and 1 after the long jump. On that path cinfo
    // is destroyed, and job.buffer is left for the caller to free.
    if (setjmp(job.errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates job.buffer, grows it as it writes, and sets job.size when compression
    // finishes.
    jpeg_mem_dest(&cinfo, &job.buffer, &job.size);
    cinfo.image_width = static_cast<JDIMENSION>(job.width);
    cinfo.image_height = static_cast<JDIMENSION>(job.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, job.quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The RGB rows are packed tightly at 3 bytes a pixel, so row y starts at y * width * 3.
        JSAMPROW row = job.rgb.data() + static_cast<std::ptrdiff_t>(cinfo.next_scanline) * job.width * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

std::string RasterImage::pngData() const {
    std::string bytes;
    const cairo_status_t status = cairo_surface_write_to_png_stream(
        surface_,
        [](void* out, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    // Output written before a failure is discarded, so callers see an empty result.
    if (status != CAIRO_STATUS_SUCCESS) bytes.clear();
    return bytes;
}

std::string RasterImage::jpegData(double quality) const {
    JpegJob job;
    job.width = width();
    job.height = height();
    // Example: 0.8 gives quality 80; 0 or below gives 1; above 1.0 gives 100.
    job.quality = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
    const int w = job.width, h = job.height;
    job.rgb.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    // Pending drawing is flushed before the pixels are read directly.
    cairo_surface_flush(surface_);
    const unsigned char* src = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    if (!src) return {};
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(src + static_cast<std::ptrdiff_t>(y) * stride);
        unsigned char* out = job.rgb.data() + static_cast<std::ptrdiff_t>(y) * w * 3;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row[x];
            // Adding 255 - alpha composites the premultiplied colour over white. Alpha 0 gives
            // 255, which is white. Red 128 at alpha 128 gives 128 + 127 = 255 for red, and 127 for
            // green and blue.
            const unsigned white = 255 - (p >> 24);  // premultiplied colour plus white behind
            out[x * 3] = static_cast<unsigned char>(((p >> 16) & 0xff) + white);
            out[x * 3 + 1] = static_cast<unsigned char>(((p >> 8) & 0xff) + white);
            out[x * 3 + 2] = static_cast<unsigned char>((p & 0xff) + white);
        }
    }
    std::string bytes;
    if (compress(job))
        bytes.assign(reinterpret_cast<const char*>(job.buffer), job.size);
    else
        Log::error("image could not be encoded as JPEG");
    // The buffer libjpeg allocated is freed after it has been copied, and also after a failure.
    std::free(job.buffer);
    return bytes;
}

}  // namespace kest
