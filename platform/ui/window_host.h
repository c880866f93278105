#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/application.h"

namespace kest {

class Window;

// Shows the app's window on the desktop with SDL2: a 320 x 568 point window
// drawn at the scale it was given, or else at the one that fits the display
// (WindowFit), centred in the display's usable area. Resized by the desktop,
// it is drawn again (never stretched) at the largest scale at which the
// screen fits it, centred on a plain background (WindowFit::placement). A
// new scale lets go of what was drawn for the old one (the drawing surface,
// the images' rasters: ImageLoader::releaseRasters), and once the first
// frame at the new scale is shown, the memory freed for the old one goes
// back to the system: a window made large and small again holds about what
// it held before (bench/window_resize.cpp measures it).
// Also: the mouse as a finger (mapped through the screen's place and scale),
// the mouse wheel and a touchpad's two-finger scroll moving the scroll view
// (or picker) under the pointer, the keyboard and the input method as text
// input (composition shown as marked text; Return, Tab and Escape as
// DesktopKeys says), minimising or hiding the window and restoring or
// showing it as going to the background and back, the desktop clipboard
// behind the pasteboard, the audio device behind the audio player, fired
// local notifications as a banner (the desktop's own notifications, where
// the app installed a notifier, take those fired in the background; picking
// one's action brings the window back), and web URLs opened in the
// desktop's browser. The window is redrawn only when the view tree changed
// or the window was resized. Main thread only.
class WindowHost {
public:
    // Hosts `window` (null: the application's window) drawn at `scale`
    // pixels per point; without one, open() chooses the scale at which the
    // window fits the display's usable area.
    explicit WindowHost(std::shared_ptr<Window> window = nullptr, std::optional<double> scale = 2);
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Opens the desktop window and the audio device; false without a display.
    bool open(const std::string& title = "Kest");
    // Pixels per point: the one given, the one open() chose (2 before), or
    // the one the window's last resize gave.
    double scale() const;
    // Sets the window's size in pixels, as the desktop does when a person
    // drags its border; the screen is placed anew when the resize comes in
    // as an event (the next serveOnce).
    void resize(int width, int height);
    // Serves events and the main run loop until the window is closed or
    // requestQuit() is called; returns the exit status.
    int run();
    void requestQuit() { quit_ = true; }
    // One turn of run(): serves the events queued now (waiting up to
    // `waitMilliseconds` for the first), the main run loop's pending work,
    // and redraws the window if it changed.
    void serveOnce(int waitMilliseconds = 0);

    // What open() installs as the application's external opener: web and
    // mail URLs go to the desktop's browser or mail program through the URL
    // opener of the services, which reports when that program has exited.
    // (Headless, the application has no opener and only records the URLs.)
    static Application::ExternalOpener desktopUrlOpener();

    // Writes what the window shows (its last frame, read back from the
    // window's renderer at its pixel size) as a PNG file; false when the
    // window is not open or the file cannot be written.
    bool saveScreenshot(const std::string& pngPath);

    // Number of frames drawn so far.
    long framesDrawn() const { return frames_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool quit_ = false;
    long frames_ = 0;
};

}  // namespace kest
