/*
 * Shared base for the UI tests. Before each test the main run loop is bound to the current thread,
 * emptied and driven by a manual clock starting at 100 s; animations are turned on, and the shared
 * application is reset with its window made key. TearDown finishes animations, runs what they
 * queued, resigns any first responder and resets again before detaching the clock, so no state
 * reaches the next test. tapView lays out first so frames are current.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace kest::test {

// A fresh application and key window on a manual clock for each UI test.
class UiModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::setMainThread();
        RunLoop::main().clear();
        clock = std::make_shared<ManualClock>(100.0);
        RunLoop::main().setClock(clock);
        Animation::setEnabled(true);
        Application::shared().reset();
        window = Application::shared().window();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        Animation::finishAll();
        RunLoop::main().runPending();
        View* fr = View::currentFirstResponder();
        if (fr) fr->resignFirstResponder();
        Application::shared().reset();
        RunLoop::main().clear();
        RunLoop::main().setClock(nullptr);
    }
    void advance(double seconds) { RunLoop::main().advance(seconds); }
    double now() const { return RunLoop::main().now(); }
    // Taps the centre of `v` through the window.
    void tapView(const View* v) {
        window->layoutTree();
        Rect r = v->convertRectTo(v->bounds(), nullptr);
        window->tap(r.center());
    }

    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<Window> window;
};

}  // namespace kest::test
