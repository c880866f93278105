#pragma once
// Loading a city's installed database as the offline data, as the download
// manager's "启用数据库" and the offline package screen's "使用" do it: the
// busy overlay "正在加载数据库..." blocks touches while the online/offline
// switch loads the city on a thread of its own; the overlay goes when the
// switch has answered. Offline, "isOnLine" is stored false and the home bar's
// switch refreshed; when the switch fell back to online mode (no usable
// database) it has stored that mode and shown its alert itself. Main thread.

#include "shell/custom_view_controller.h"

#include <memory>
#include <string>

namespace kest {

// `owner` is held while the load runs.
//
// A package of the current city that a download or an import installs is
// loaded by the application object itself (core/city_data.h), whether or
// not the screen that asked for it is still there.
void loadCityDatabaseInBackground(const std::shared_ptr<ViewController>& owner, const std::string& city);

}  // namespace kest
