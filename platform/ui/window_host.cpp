#include "platform/ui/window_host.h"

#include <SDL.h>
#include <cairo.h>
#include <malloc.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/services/audio_player.h"
#include "platform/services/local_notifications.h"
#include "platform/services/pasteboard.h"
#include "platform/services/url_opener.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/desktop_keys.h"
#include "platform/ui/graphics.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/renderer.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"
#include "platform/ui/window_fit.h"

namespace kest {

namespace {

// Plays clips on the SDL audio device (one clip at a time, as the app needs).
class SdlAudioOutput : public AudioOutput {
public:
    ~SdlAudioOutput() override {
        if (device_) SDL_CloseAudioDevice(device_);
    }
    int start(const AudioClip& clip) override {
        if (!device_ || rate_ != clip.sampleRate || channels_ != clip.channels) {
            if (device_) SDL_CloseAudioDevice(device_);
            SDL_AudioSpec want{}, have{};
            want.freq = clip.sampleRate;
            want.format = AUDIO_S16SYS;
            want.channels = Uint8(clip.channels);
            want.samples = 2048;
            device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (!device_) {
                Log::error("audio device: %s", SDL_GetError());
                return 0;
            }
            rate_ = clip.sampleRate;
            channels_ = clip.channels;
        }
        SDL_ClearQueuedAudio(device_);
        SDL_QueueAudio(device_, clip.samples.data(), Uint32(clip.samples.size() * sizeof(std::int16_t)));
        SDL_PauseAudioDevice(device_, 0);
        return ++handle_;
    }
    void stop(int handle) override {
        if (device_ && handle == handle_) SDL_ClearQueuedAudio(device_);
    }

private:
    SDL_AudioDeviceID device_ = 0;
    int rate_ = 0;
    int channels_ = 0;
    int handle_ = 0;
};

// Around the screen in a window larger than it.
constexpr SDL_Color kBackground{40, 40, 40, 255};

// Hands the memory freed so far back to the system. glibc keeps freed blocks
// below its mmap threshold in its heaps, and raises that threshold to the
// size of each large block freed (up to 32 MB): without this, the pictures
// and buffers of a window once large would stay resident after it shrank.
void returnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace

struct WindowHost::Impl {
    std::shared_ptr<Window> window;
    double scale = 2;
    bool fitScale = false;  // choose the scale from the display on opening
    SDL_Window* sdlWindow = nullptr;
    SDL_Renderer* sdlRenderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::unique_ptr<Renderer> renderer;
    WindowFit::Placement placement;  // where the screen lies in the window's pixels
    bool trimAfterFrame = false;     // the scale changed: see returnFreedMemory
    bool mouseDown = false;
    bool composing = false;
    bool textInput = false;
    bool minimised = false;
    bool hidden = false;
    std::string banner;
    double bannerUntil = 0;
    bool bannerShown = false;

    Point pointer;  // last known mouse position, in window points

    // The background, then the screen's last picture in its place.
    void compose() {
        SDL_SetRenderDrawColor(sdlRenderer, kBackground.r, kBackground.g, kBackground.b, 255);
        SDL_RenderClear(sdlRenderer);
        const SDL_Rect at{int(placement.pixels.x()), int(placement.pixels.y()), int(placement.pixels.width()),
                          int(placement.pixels.height())};
        SDL_RenderCopy(sdlRenderer, texture, nullptr, &at);
    }

    Window& win() { return window ? *window : *Application::shared().window(); }

    // A minimised or hidden window is the app in the background.
    void setAway(bool nowMinimised, bool nowHidden) {
        const bool wasAway = minimised || hidden;
        minimised = nowMinimised;
        hidden = nowHidden;
        const bool away = minimised || hidden;
        if (away && !wasAway) Application::shared().enterBackground();
        if (!away && wasAway) Application::shared().enterForeground();
    }
    Point point(int x, int y) const { return placement.pointAt(Point{double(x), double(y)}); }
    // A press on the background around the screen touches nothing.
    bool onScreen(int x, int y) const { return placement.pixels.contains(Point{double(x), double(y)}); }

    // Makes the drawing surface and the window's texture for `next`; false
    // (the old ones kept) when the texture cannot be made.
    bool place(const WindowFit::Placement& next) {
        const int pw = int(next.pixels.width());
        const int ph = int(next.pixels.height());
        if (!texture || next.pixels.size != placement.pixels.size) {
            SDL_Texture* made =
                SDL_CreateTexture(sdlRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pw, ph);
            if (!made) {
                Log::error("cannot draw the window at %d x %d pixels: %s", pw, ph, SDL_GetError());
                return false;
            }
            if (texture) SDL_DestroyTexture(texture);
            texture = made;
        }
        if (!renderer || next.scale != placement.scale) {
            const bool rescaled = renderer != nullptr;
            renderer.reset();  // its surface goes before the new one is made
            renderer = std::make_unique<Renderer>(win().frame().size, next.scale);
            // The pictures drawn for the old scale show no more; the next
            // frame draws those it needs at the new one, and then the memory
            // of the old scale goes back to the system.
            if (rescaled) ImageLoader::releaseRasters();
            trimAfterFrame = rescaled;
        }
        placement = next;
        scale = next.scale;
        // Pictures the screens make themselves are made at the application's scale.
        if (!window || window == Application::shared().window())
            Application::shared().setScreen(Application::shared().screenBounds().height(), scale);
        return true;
    }

    // The desktop resized the window: the screen is drawn again at the
    // largest scale at which it fits, centred.
    void resized() {
        int w = 0;
        int h = 0;
        if (SDL_GetRendererOutputSize(sdlRenderer, &w, &h) != 0 || w <= 0 || h <= 0) return;
        // Still the size it was made at for its scale (chosen to a hundredth).
        if (placement.pixels == Rect{Point{}, Size{double(w), double(h)}}) return;
        const WindowFit::Placement next = WindowFit::placement(win().frame().size, Size{double(w), double(h)});
        if (next == placement) return;
        if (place(next))
            Log::info("window: resized to %d x %d pixels, drawn at %g per point at %g, %g", w, h, scale,
                      placement.pixels.x(), placement.pixels.y());
        win().setNeedsDisplayFlag();
    }

    // Where a wheel turn happened: the event says so from SDL 2.26 on.
    Point wheelPoint(const SDL_MouseWheelEvent& wheel) const {
#if SDL_VERSION_ATLEAST(2, 26, 0)
        return point(wheel.mouseX, wheel.mouseY);
#else
        (void)wheel;
        return pointer;
#endif
    }

    // Content points to scroll by: a notch (or a touchpad's fraction of one)
    // away from the user shows what lies above, so the offset goes down; a
    // turn to the right shows what lies further right. "Natural" scrolling
    // arrives flipped and is turned back.
    static Point wheelDelta(const SDL_MouseWheelEvent& wheel) {
#if SDL_VERSION_ATLEAST(2, 0, 18)
        double x = wheel.preciseX, y = wheel.preciseY;
#else
        double x = wheel.x, y = wheel.y;
#endif
        if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            x = -x;
            y = -y;
        }
        return Point{x * WheelScrollable::kWheelLine, -y * WheelScrollable::kWheelLine};
    }
};

WindowHost::WindowHost(std::shared_ptr<Window> window, std::optional<double> scale) : impl_(std::make_unique<Impl>()) {
    impl_->window = std::move(window);
    impl_->fitScale = !scale;
    impl_->scale = scale && *scale > 0 ? *scale : 2;
}

double WindowHost::scale() const { return impl_->scale; }

void WindowHost::resize(int width, int height) {
    if (impl_->sdlWindow) SDL_SetWindowSize(impl_->sdlWindow, width, height);
}

WindowHost::~WindowHost() {
    if (!impl_->sdlWindow) return;
    Pasteboard::general().setBackend({});
    AudioPlayer::setOutput(nullptr);
    LocalNotifications::shared().setPresenter(nullptr);
    LocalNotifications::shared().setActivationHandler(nullptr);
    if (impl_->texture) SDL_DestroyTexture(impl_->texture);
    if (impl_->sdlRenderer) SDL_DestroyRenderer(impl_->sdlRenderer);
    SDL_DestroyWindow(impl_->sdlWindow);
    SDL_Quit();
}

bool WindowHost::open(const std::string& title) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
        Log::error("cannot open the display: %s", SDL_GetError());
        return false;
    }
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    Rect frame = impl_->win().frame();
    // The display's area less its panels; the window goes in the middle of it.
    SDL_Rect area{};
    const bool known = SDL_GetDisplayUsableBounds(0, &area) == 0 && area.w > 0 && area.h > 0;
    const Rect usable{double(area.x), double(area.y), double(area.w), double(area.h)};
    if (impl_->fitScale) impl_->scale = WindowFit::defaultScale(frame.size, known ? usable : Rect{});
    const Size pixels = WindowFit::pixelSize(frame.size, impl_->scale);
    const int pw = int(pixels.width);
    const int ph = int(pixels.height);
    int x = int(SDL_WINDOWPOS_CENTERED);
    int y = int(SDL_WINDOWPOS_CENTERED);
    if (known) {
        const Point at = WindowFit::origin(pixels, usable);
        x = int(at.x);
        y = int(at.y);
        Log::info("window: %d x %d pixels (%g per point) at %d, %d in the display's usable area %d, %d, %d x %d", pw,
                  ph, impl_->scale, x, y, area.x, area.y, area.w, area.h);
    }
    impl_->sdlWindow = SDL_CreateWindow(title.c_str(), x, y, pw, ph, SDL_WINDOW_RESIZABLE);
    if (!impl_->sdlWindow) {
        Log::error("cannot create the window: %s", SDL_GetError());
        return false;
    }
    impl_->sdlRenderer = SDL_CreateRenderer(impl_->sdlWindow, -1, 0);
    if (!impl_->sdlRenderer) {
        Log::error("cannot draw in the window: %s", SDL_GetError());
        return false;
    }
    if (!impl_->place(WindowFit::placementAt(frame.size, pixels, impl_->scale))) return false;
    impl_->win().setNeedsDisplayFlag();  // the first frame, whatever was drawn before
    SDL_StopTextInput();

    Pasteboard::general().setBackend({[](const std::string& text) { SDL_SetClipboardText(text.c_str()); },
                                      []() -> std::optional<std::string> {
                                          if (!SDL_HasClipboardText()) return std::nullopt;
                                          char* text = SDL_GetClipboardText();
                                          std::string s = text ? text : "";
                                          SDL_free(text);
                                          return s;
                                      }});
    AudioPlayer::setOutput(std::make_shared<SdlAudioOutput>());
    Impl* impl = impl_.get();
    LocalNotifications::shared().setPresenter([impl](const LocalNotification& n) {
        impl->banner = n.alertBody;
        impl->bannerUntil = RunLoop::main().now() + 4;
        impl->bannerShown = false;
    });
    // Picking a notice's action on the desktop brings the window back.
    LocalNotifications::shared().setActivationHandler([impl] {
        SDL_ShowWindow(impl->sdlWindow);
        SDL_RestoreWindow(impl->sdlWindow);
        SDL_RaiseWindow(impl->sdlWindow);
    });
    Application::shared().setExternalOpener(desktopUrlOpener());
    return true;
}

Application::ExternalOpener WindowHost::desktopUrlOpener() {
    return [](const std::string& url, std::function<void(bool)> done) { UrlOpener::openURL(url, std::move(done)); };
}

int WindowHost::run() {
    if (!impl_->sdlWindow) return 1;
    while (!quit_) serveOnce(10);
    Application::shared().terminate();
    return 0;
}

void WindowHost::serveOnce(int waitMilliseconds) {
    if (!impl_->sdlWindow) return;
    Impl& s = *impl_;
    SDL_Event e;
    bool got = waitMilliseconds > 0 ? SDL_WaitEventTimeout(&e, waitMilliseconds) : SDL_PollEvent(&e);
    while (got) {
        Window& w = s.win();
        switch (e.type) {
            case SDL_QUIT: quit_ = true; break;
            case SDL_MOUSEBUTTONDOWN:
                s.pointer = s.point(e.button.x, e.button.y);
                if (e.button.button == SDL_BUTTON_LEFT && s.onScreen(e.button.x, e.button.y)) {
                    s.mouseDown = true;
                    w.touchDown(s.point(e.button.x, e.button.y));
                }
                break;
            case SDL_MOUSEMOTION:
                s.pointer = s.point(e.motion.x, e.motion.y);
                if (s.mouseDown) w.touchMove(s.pointer);
                break;
            case SDL_MOUSEWHEEL:
                Animation::finishTransitions();
                w.layoutTree();
                WheelScrollable::scrollWheel(w, s.wheelPoint(e.wheel), s.wheelDelta(e.wheel));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && s.mouseDown) {
                    s.mouseDown = false;
                    w.touchUp(s.point(e.button.x, e.button.y));
                } else if (e.button.button == SDL_BUTTON_RIGHT && !s.mouseDown && s.onScreen(e.button.x, e.button.y)) {
                    // A right click stands for a two-finger tap.
                    w.twoFingerTap(s.point(e.button.x, e.button.y));
                }
                break;
            case SDL_TEXTEDITING:
                s.composing = e.edit.text[0] != '\0';
                w.composeMarkedText(e.edit.text);
                break;
            case SDL_TEXTINPUT:
                if (s.composing) {
                    w.composeMarkedText("");
                    s.composing = false;
                }
                w.typeText(e.text.text);
                break;
            case SDL_KEYDOWN:
                if (s.composing) break;  // the input method owns these keys
                if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
                    DesktopKeys::pressReturn(w);
                else if (e.key.keysym.sym == SDLK_BACKSPACE)
                    w.pressBackspace();
                else if (e.key.keysym.sym == SDLK_TAB)
                    DesktopKeys::focusNextTextInput(w);
                else if (e.key.keysym.sym == SDLK_ESCAPE)
                    DesktopKeys::escape(w);
                else if (e.key.keysym.sym == SDLK_LEFT)
                    w.moveCaret(View::CaretMove::Left);
                else if (e.key.keysym.sym == SDLK_RIGHT)
                    w.moveCaret(View::CaretMove::Right);
                else if (e.key.keysym.sym == SDLK_HOME)
                    w.moveCaret(View::CaretMove::Home);
                else if (e.key.keysym.sym == SDLK_END)
                    w.moveCaret(View::CaretMove::End);
                else if (e.key.keysym.sym == SDLK_UP)
                    w.moveCaret(View::CaretMove::Up);
                else if (e.key.keysym.sym == SDLK_DOWN)
                    w.moveCaret(View::CaretMove::Down);
                else if (e.key.keysym.sym == SDLK_a && (e.key.keysym.mod & KMOD_CTRL))
                    w.selectAll();
                else if (e.key.keysym.sym == SDLK_c && (e.key.keysym.mod & KMOD_CTRL))
                    w.copySelection();
                else if (e.key.keysym.sym == SDLK_v && (e.key.keysym.mod & KMOD_CTRL))
                    w.paste();
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                    s.setAway(true, s.hidden);
                } else if (e.window.event == SDL_WINDOWEVENT_RESTORED) {
                    s.setAway(false, s.hidden);
                } else if (e.window.event == SDL_WINDOWEVENT_HIDDEN) {
                    s.setAway(s.minimised, true);
                } else if (e.window.event == SDL_WINDOWEVENT_SHOWN) {
                    s.setAway(s.minimised, false);
                } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    w.setNeedsDisplayFlag();
                } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    s.resized();
                }
                break;
            default: break;
        }
        got = SDL_PollEvent(&e);
    }
    RunLoop::main().runPending();

    Window& w = s.win();
    bool wantText = View::currentFirstResponder() != nullptr;
    if (wantText != s.textInput) {
        s.textInput = wantText;
        if (wantText)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
    w.layoutTree();
    bool bannerVisible = !s.banner.empty() && RunLoop::main().now() < s.bannerUntil;
    bool bannerChanged = bannerVisible != s.bannerShown;
    if (!w.needsDisplay() && !bannerChanged) return;
    w.clearNeedsDisplay();
    s.bannerShown = bannerVisible;
    s.renderer->render(w);
    if (bannerVisible) {
        cairo_t* cr = cairo_create(s.renderer->surface());
        cairo_scale(cr, s.scale, s.scale);
        Graphics g(cr);
        Rect box{8, 24, w.frame().width() - 16, 52};
        g.fillRoundedRect(box, 10, Color::grey(0.1, 0.9));
        TextStyle style;
        style.font = Font::systemFont(14);
        style.color = Color::white();
        style.numberOfLines = 2;
        g.drawText(s.banner, box.insetBy(12, 6), style);
        cairo_destroy(cr);
        cairo_surface_flush(s.renderer->surface());
    }
    cairo_surface_t* surface = s.renderer->surface();
    SDL_UpdateTexture(s.texture, nullptr, cairo_image_surface_get_data(surface),
                      cairo_image_surface_get_stride(surface));
    s.compose();
    SDL_RenderPresent(s.sdlRenderer);
    if (s.trimAfterFrame) {
        // Drawing the first frame at a new size freed the window's old
        // buffers too.
        s.trimAfterFrame = false;
        returnFreedMemory();
    }
    ++frames_;
}

bool WindowHost::saveScreenshot(const std::string& pngPath) {
    Impl& s = *impl_;
    if (!s.sdlRenderer || !s.texture) return false;
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(s.sdlRenderer, &w, &h) != 0 || w <= 0 || h <= 0) return false;
    // The frame is composed again and read back before it is presented: what
    // a presented back buffer holds is up to the video driver.
    s.compose();
    cairo_surface_t* shot = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    bool ok = cairo_surface_status(shot) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_surface_flush(shot);
        ok = SDL_RenderReadPixels(s.sdlRenderer, nullptr, SDL_PIXELFORMAT_ARGB8888, cairo_image_surface_get_data(shot),
                                  cairo_image_surface_get_stride(shot)) == 0;
        cairo_surface_mark_dirty(shot);
    }
    SDL_RenderPresent(s.sdlRenderer);
    if (!ok) Log::error("cannot read the window back: %s", SDL_GetError());
    if (ok) ok = cairo_surface_write_to_png(shot, pngPath.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(shot);
    return ok;
}

}  // namespace kest
