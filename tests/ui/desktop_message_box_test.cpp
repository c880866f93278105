// The desktop message box in a window of its own, on SDL's off-screen video
// driver: it opens, raises itself and asks for the keyboard (which that
// driver cannot do, and the box shows all the same), and closes on Return,
// the keypad's Enter, Escape or its window's close button, and on nothing
// else.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "platform/ui/desktop_message_box.h"

namespace kest::test {

namespace {

SDL_Event key(SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

SDL_Event mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

struct CloseCase {
    const char* what;
    std::vector<SDL_Event> events;
    bool closes;
};

}  // namespace

class DesktopMessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The events wait in the queue while the box opens and closes.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }
};

// Each case's events go to the box followed by a quit, which closes any
// box: the box closed by the case's events leaves the quit in the queue.
TEST_F(DesktopMessageBoxTest, ClosesOnItsKeysAndItsCloseButtonOnly) {
    const CloseCase cases[] = {
        {"Return", {key(SDLK_RETURN)}, true},
        {"the keypad's Enter", {key(SDLK_KP_ENTER)}, true},
        {"Escape", {key(SDLK_ESCAPE)}, true},
        {"the window's close button", {windowEvent(SDL_WINDOWEVENT_CLOSE)}, true},
        {"another key", {key(SDLK_a), key(SDLK_SPACE)}, false},
        {"the window going behind another", {windowEvent(SDL_WINDOWEVENT_FOCUS_LOST)}, false},
        {"a click beside the button", {mouse(SDL_MOUSEBUTTONDOWN, 2, 2), mouse(SDL_MOUSEBUTTONUP, 2, 2)}, false},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.what);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (SDL_Event e : c.events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        ASSERT_EQ(SDL_PushEvent(&quit), 1);

        if (!DesktopMessageBox::show("Kest", "另一个 Kest 正在使用这个数据文件夹")) {
            GTEST_SKIP() << "SDL's off-screen driver is not available";
        }
        SDL_Event left{};
        const bool quitLeft = SDL_PeepEvents(&left, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) == 1;
        EXPECT_EQ(quitLeft, c.closes) << (c.closes ? "closed by the case's events" : "closed only by the quit");
    }
}

}  // namespace kest::test
