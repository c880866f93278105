/*
 * Shows the blocking "正在加载数据库..." overlay, then asks the application's online/offline switch to
 * load the city on a detached worker. The switch's answer is carried to the main queue, which
 * removes the overlay.
 */
#include "citydata/city_database_switch.h"

#include "platform/foundation/run_loop.h"
#include "shell/app_delegate.h"
#include "shell/registry.h"

namespace kest {

void loadCityDatabaseInBackground(const std::shared_ptr<ViewController>& owner, const std::string& city) {
    AppDelegate* app = AppDelegate::shared();
    if (!app) return;
    app->tipHUDWithText(std::string("正在加载数据库..."), std::nullopt, true);
    runDetached<ViewController>(owner, [city](ViewController&) {
        AppDelegate* a = AppDelegate::shared();
        if (!a) return;
        a->onOffLine(false, city, [](bool online) {
            MainQueue::async([online] {
                AppDelegate* shown = AppDelegate::shared();
                if (!shown) return;
                shown->tipHUDWithText(std::nullopt, std::nullopt, false);
                // When the switch stayed offline, the stored mode and the home bar's switch are
                // updated here.
                if (online) return;
                Registry::setBoolean(DefaultsKey::kIsOnLine, false);
                Registry::synchronize();
                shown->refreshCenterViewOnOffButton();
            });
        });
    });
}

}  // namespace kest
