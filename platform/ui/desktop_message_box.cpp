#include "platform/ui/desktop_message_box.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>

#include "platform/ui/graphics.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/window_fit.h"

namespace kest {

namespace {

DesktopMessageBox::Presenter& presenter() {
    static DesktopMessageBox::Presenter installed;
    return installed;
}

// The box's layout, in points: the text wrapped within kTextWidth above a
// centred 好的 button.
constexpr double kTextWidth = 320;
constexpr double kMargin = 20;
constexpr Size kButtonSize{96, 34};
const Font kTextFont = Font::systemFont(15);

struct BoxLayout {
    Size size;
    Rect text;
    Rect button;
};

BoxLayout layOut(const std::string& text) {
    const double textHeight = TextMetrics::measure(text, kTextFont, kTextWidth).height;
    BoxLayout box;
    box.text = Rect{kMargin, kMargin, kTextWidth, textHeight};
    box.size = Size{kTextWidth + 2 * kMargin, box.text.maxY() + 2 * kMargin + kButtonSize.height};
    box.button = Rect{(box.size.width - kButtonSize.width) / 2, box.text.maxY() + kMargin, kButtonSize.width,
                      kButtonSize.height};
    return box;
}

void drawBox(cairo_surface_t* surface, const BoxLayout& box, const std::string& text, double scale) {
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    {
        Graphics g(cr);
        g.fillRect(Rect{Point{}, box.size}, Color::rgb255(246, 246, 246));
        TextStyle style;
        style.font = kTextFont;
        style.lineBreak = LineBreakMode::WordWrap;
        style.numberOfLines = 0;
        style.verticallyCentred = false;
        g.drawText(text, box.text, style);
        g.fillRoundedRect(box.button, 6, Color::rgb255(0, 122, 255));
        style.font = Font::boldSystemFont(15);
        style.color = Color::white();
        style.alignment = TextAlignment::Center;
        style.numberOfLines = 1;
        style.verticallyCentred = true;
        g.drawText("好的", box.button, style);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
}

// The box in a window of its own, its text drawn by the app's own text
// engine: SDL's ready-made box draws with the X server's core fonts, which
// mostly lack Chinese. Closed by its 好的 (a click released on it), Return,
// Escape or the window's close button. Once shown it raises itself and asks
// for the keyboard: a desktop that does not focus new windows would leave
// it behind the window in front, and Return with that window.
bool showInWindow(const std::string& title, const std::string& text) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const BoxLayout box = layOut(text);
    // As large as the app's window would be drawn on this display.
    SDL_Rect area{};
    const bool known = SDL_GetDisplayUsableBounds(0, &area) == 0 && area.w > 0 && area.h > 0;
    const double scale = std::max(
        1.0,
        WindowFit::defaultScale(Size{320, 568},
                                known ? Rect{double(area.x), double(area.y), double(area.w), double(area.h)} : Rect{}));
    const Size pixels = WindowFit::pixelSize(box.size, scale);
    const int pw = int(pixels.width);
    const int ph = int(pixels.height);
    SDL_Window* window = SDL_CreateWindow(title.c_str(), int(SDL_WINDOWPOS_CENTERED), int(SDL_WINDOWPOS_CENTERED), pw,
                                          ph, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pw, ph) : nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    const bool shown = texture && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    if (shown) {
        drawBox(surface, box, text, scale);
        SDL_UpdateTexture(texture, nullptr, cairo_image_surface_get_data(surface),
                          cairo_image_surface_get_stride(surface));
        auto onButton = [&](int x, int y) { return box.button.contains(Point{x / scale, y / scale}); };
        auto present = [&] {
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
        };
        present();
        SDL_RaiseWindow(window);
        SDL_SetWindowInputFocus(window);  // unsupported by some drivers: raising is then all there is
        bool pressed = false;
        for (bool done = false; !done;) {
            SDL_Event e;
            if (!SDL_WaitEvent(&e)) break;
            switch (e.type) {
                case SDL_QUIT: done = true; break;
                case SDL_WINDOWEVENT: done = e.window.event == SDL_WINDOWEVENT_CLOSE; break;
                case SDL_KEYDOWN: {
                    const SDL_Keycode key = e.key.keysym.sym;
                    done = key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE;
                    break;
                }
                case SDL_MOUSEBUTTONDOWN:
                    pressed = e.button.button == SDL_BUTTON_LEFT && onButton(e.button.x, e.button.y);
                    break;
                case SDL_MOUSEBUTTONUP:
                    done = pressed && e.button.button == SDL_BUTTON_LEFT && onButton(e.button.x, e.button.y);
                    pressed = false;
                    break;
                default: break;
            }
            if (!done) present();
        }
    }
    cairo_surface_destroy(surface);
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return shown;
}

}  // namespace

bool DesktopMessageBox::show(const std::string& title, const std::string& text) {
    if (presenter()) return presenter()(title, text);
    return showInWindow(title, text);
}

void DesktopMessageBox::setPresenter(Presenter installed) { presenter() = std::move(installed); }

}  // namespace kest
