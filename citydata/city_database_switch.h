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
#include <vector>

namespace kest {

// `owner` is held while the load runs.
void loadCityDatabaseInBackground(const std::shared_ptr<ViewController>& owner, const std::string& city);

// After a city's package was installed (pinyin `installed`): when that city
// is the current city and answers come offline, loads the new file into the
// in-memory network on a background run (`owner` held meanwhile), so that
// offline answers never mix the network loaded before with the new file.
// Other cities and online mode are left alone. Main thread.
void reloadCurrentCityAfterInstall(const std::shared_ptr<ViewController>& owner, const std::string& installed);

// The same after the user packages of Documents were imported, `installed`
// being the pinyins of the databases they installed: the current city is
// loaded once when it is among them. Main thread.
void reloadCurrentCityAfterImport(const std::shared_ptr<ViewController>& owner,
                                  const std::vector<std::string>& installed);

}  // namespace kest
