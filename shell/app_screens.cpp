/*
 * Keeps the single installed AppScreens in a function-local static: install replaces and frees the
 * previous one, and installed returns it or null.
 */
#include "shell/app_screens.h"

namespace kest {

namespace {

std::unique_ptr<AppScreens>& slot() {
    static std::unique_ptr<AppScreens> screens;
    return screens;
}

}  // namespace

AppScreens* AppScreens::installed() { return slot().get(); }

void AppScreens::install(std::unique_ptr<AppScreens> screens) { slot() = std::move(screens); }

}  // namespace kest
