// City load and query-mode switch of the application object.
//
// The switch runs on its caller's thread; the network is loaded there too,
// aside, and published in one step with the city, its pinyin and the mode
// (CityData::cityState() sees either the old or the new three).
// A database that cannot be read as a city takes the path of a database
// of the older format: the alert, online mode (saved, and shown by the home
// bar's switch), and the network loaded before stays.
// Its user-interface steps (alert, online notice, home-page reset) run on the
// main thread: inline when the switch runs there, otherwise handed over with
// MainQueue::sync so they keep their order. The city title is queued on the
// main thread without waiting.
//
// Two switches (or resets) never overlap: a second request waits until the
// first is done. A main thread that waits keeps serving its run loop, so a
// switch running on another thread can still hand it its UI steps.

#include "core/city_data.h"
#include "core/city_data_ui.h"
#include "core/city_db_control.h"
#include "core/current_city_database.h"
#include "core/global_data.h"
#include "store/database_file_control.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text_util.h"
#include "platform/foundation/user_defaults.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace kest {

namespace {

constexpr const char* kOnlineKey = "isOnLine";

std::recursive_mutex& switchMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::atomic<int>& mainThreadWaiting() {
    static std::atomic<int> waiting{0};
    return waiting;
}

// Holds the switch for one operation. The same thread may enter again (a
// completion that switches once more).
class SwitchGuard {
public:
    SwitchGuard() {
        std::recursive_mutex& mutex = switchMutex();
        if (mutex.try_lock()) return;
        if (!RunLoop::isMainThread()) {
            mutex.lock();
            return;
        }
        // The main thread keeps its loop going while it waits: the running
        // switch may be waiting for it to show an alert or reset the page.
        ++mainThreadWaiting();
        while (!mutex.try_lock()) RunLoop::main().runOnce(0.05);
        --mainThreadWaiting();
    }
    ~SwitchGuard() {
        switchMutex().unlock();
        // Wake a main thread waiting for the switch so that it tries again.
        if (!RunLoop::isMainThread() && mainThreadWaiting().load() > 0) RunLoop::main().post([] {});
    }
    SwitchGuard(const SwitchGuard&) = delete;
    SwitchGuard& operator=(const SwitchGuard&) = delete;
};

void saveText(UserDefaults& defaults, const char* key, const std::optional<std::string>& value) {
    if (value) {
        defaults.setString(key, *value);
    } else {
        defaults.removeObjectForKey(key);
    }
}

void saveOnline(bool online) {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setBool(kOnlineKey, online);
    defaults.synchronize();
}

// The city's database exists and holds the table `walk` (both tests create
// the folder at most, never the file).
bool usableDatabase(const std::optional<std::string>& pinyin) {
    if (!pinyin || pinyin->empty()) return false;
    if (!DatabaseFileControl::checkDBFileExistWithPath(CurrentCityDatabase::folder(), *pinyin)) return false;
    return Adapter::checkDatabaseVersionWithCityPinyin(*pinyin) == 1;
}

}  // namespace

// Runs one user-interface step on the main thread and waits for it.
static void uiStep(const CityData& data, const std::function<void(CityDataUi&)>& step) {
    MainQueue::sync([&data, &step] {
        if (CityDataUi* ui = data.ui()) step(*ui);
    });
}

// The city a switch or reset goes to: the given city, else the current
// one, and its pinyin from the city list.
struct CityChoice {
    std::optional<std::string> city;
    std::optional<std::string> pinyin;
};

static CityChoice chooseCity(const CityData& data, const std::optional<std::string>& city, bool logCity) {
    CityChoice choice;
    choice.city = city ? city : data.currentCity();
    if (city && logCity) Log::infoLine(*city);
    choice.pinyin = choice.city ? CityDBControl::getPinyinWithCityName(*choice.city) : std::optional<std::string>();
    // A look-up that fails (a city list that cannot answer) keeps the pinyin
    // the current city already has.
    if (!choice.pinyin && choice.city && choice.city == data.currentCity()) choice.pinyin = data.eCity();
    if (logCity) Log::infoLine(choice.pinyin.value_or("(null)"));
    return choice;
}

// Steps shared by the switch and the reset once the city is published: the
// bar's title, the saved city and the positioned-city flag of the list.
static void announceCity(CityData& data, const CityChoice& choice) {
    CityData* target = &data;
    MainQueue::async([target] {
        if (CityDataUi* ui = target->ui()) ui->setCityTitle();
    });

    // A city without a pinyin (its look-up failed) is never saved: the saved
    // pair would then name no city at the next start.
    UserDefaults& defaults = UserDefaults::standard();
    if (choice.pinyin || !choice.city) {
        saveText(defaults, "ecity", choice.pinyin);
        saveText(defaults, "mcity", choice.city);
        defaults.synchronize();
    } else {
        Log::error("city: no pinyin found for %s; the saved city stays", choice.city->c_str());
    }

    data.setHasCoordinate(choice.city ? CityDBControl::haveCoordinateOrNot(*choice.city) : false);
}

// The city's network, built aside. The installs are counted before the file
// is opened: an install announced later may have replaced the file read.
CityData::LoadedNetwork CityData::loadUsableCity(const std::optional<std::string>& pinyin) const {
    if (!pinyin) return {};
    const std::uint64_t installs = installsOf(*pinyin);
    if (!usableDatabase(pinyin)) return {};
    return {Adapter::loadCityWithCityPinyin(*pinyin), installs};
}

static void emptyOnlineCatalogue(CityData& data) {
    data.setOnlineLineKinds(Value::array());
    data.setOnlineLineData(Value::object());
}

void CityData::initInBackground() {
    if (idIndexForLineData().is_null()) setIdIndexForLineData(Value::object());
    if (categoryIndexForLineData().is_null()) setCategoryIndexForLineData(Value::object());
    if (onlineLineKinds().is_null()) setOnlineLineKinds(Value::array());
    if (onlineLineData().is_null()) setOnlineLineData(Value::object());

    const std::string folder = CurrentCityDatabase::folder();
    const std::filesystem::path path = Paths::caches() / folder;
    Log::infoLine(folder);
    Log::infoLine(path.string());
    if (!Files::isDirectory(path)) Files::createDirectory(path);
    // No installation runs yet: what one left behind is stale.
    DatabaseFileControl::removeStaleInstallFolders();

    const bool online = UserDefaults::standard().boolForKey(kOnlineKey);
    onOffLine(online, currentCity(), [](bool) {});
}

void CityData::onOffLine(bool online, std::optional<std::string> city, OnlineModeResultBlock block) {
    SwitchGuard guard;
    const CityChoice choice = chooseCity(*this, city, true);

    if (online) {
        emptyOnlineCatalogue(*this);
        publishCity(choice.city, choice.pinyin, false, {});
        announceCity(*this, choice);
        uiStep(*this, [](CityDataUi& ui) { ui.changeOnOffLineStatus(true); });
        uiStep(*this, [](CityDataUi& ui) { ui.resetAllData(); });
        saveOnline(true);
        if (block) block(true);
        return;
    }

    // The new network is published together with the city and the mode, so
    // no reader ever sees the new city with the old network.
    if (LoadedNetwork loaded = loadUsableCity(choice.pinyin); loaded.network) {
        emptyOnlineCatalogue(*this);
        publishCity(choice.city, choice.pinyin, true, std::move(loaded));
        announceCity(*this, choice);
        setHasCoordinate(checkCoordinate());
        if (block) {
            block(false);
            uiStep(*this, [](CityDataUi& ui) { ui.resetAllData(); });
            saveOnline(false);
        }
        return;
    }

    if (!choice.city) {
        // Nothing chosen yet: no alert, no change of mode.
        publishCity(choice.city, choice.pinyin, localDB(), {});
        announceCity(*this, choice);
        return;
    }
    // No usable database: online, with the network loaded before kept.
    publishCity(choice.city, choice.pinyin, false, {});
    announceCity(*this, choice);

    const std::string& current = *choice.city;
    const std::vector<std::string> downloaded = DatabaseFileControl::getDownloadedCitesArray();
    const bool wasDownloaded =
        choice.pinyin && std::find(downloaded.begin(), downloaded.end(), *choice.pinyin) != downloaded.end();
    const std::string message = wasDownloaded
                                    ? formatObjc("当前城市(%@)的数据库版本过旧,请更新!!!", current)
                                    : formatObjc("切换到离线模式查询需要数据库支持，是否下载%@数据库？", current);
    uiStep(*this, [&message](CityDataUi& ui) {
        ui.showAlert("", message, "取消", "确定", CityDataUi::kMissingDatabaseAlertTag);
    });
    saveOnline(true);
    // The mode in force is online whatever was asked: the bar's switch says
    // so (a launch asking offline gave it the offline look).
    uiStep(*this, [](CityDataUi& ui) { ui.setOnOffLineButtonOff(false); });
    if (block) block(true);
}

void CityData::resetDataWithCurrentCity(std::optional<std::string> city, std::function<void(bool localDB)> block) {
    SwitchGuard guard;
    const CityChoice choice = chooseCity(*this, city, false);

    emptyOnlineCatalogue(*this);
    LoadedNetwork network = loadUsableCity(choice.pinyin);
    const bool loaded = network.network != nullptr;
    publishCity(choice.city, choice.pinyin, loaded, std::move(network));
    announceCity(*this, choice);
    if (loaded) setHasCoordinate(checkCoordinate());
    if (block) block(loaded);
    uiStep(*this, [](CityDataUi& ui) { ui.resetAllData(); });
}

// --- the reload after an install --------------------------------------------

void CityData::cityDatabaseInstalled(const std::string& pinyin) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++installs_[pinyin];
    }
    followInstalls();
}

void CityData::followInstallsSoon() {
    // `self` is used on the main thread only, where this object goes, and
    // only while `watch` says it has not gone.
    MainQueue::async([self = this, watch = anchor_.watch()] {
        if (!watch.expired()) self->followInstalls();
    });
}

void CityData::followInstalls() {
    if (installReloadRunning_ || shared() != this || BackgroundWork::isClosing()) return;
    std::string pinyin;
    std::uint64_t installs = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!localDB_.load() || !eCity_) return;
        const auto found = installs_.find(*eCity_);
        if (found == installs_.end() || found->second <= networkInstalls_) return;
        pinyin = *eCity_;
        installs = found->second;
    }
    startInstallReload(pinyin, installs);
}

void CityData::startInstallReload(const std::string& pinyin, std::uint64_t installs) {
    installReloadRunning_ = true;
    Log::info("city %s was installed: its database is loaded again", pinyin.c_str());
    BackgroundWork::detach("reload of the installed city", [self = this, watch = anchor_.watch(), pinyin, installs] {
        // `installs` was counted on the main thread, before the file is opened.
        LoadedNetwork loaded{usableDatabase(pinyin) ? Adapter::loadCityWithCityPinyin(pinyin) : nullptr, installs};
        MainQueue::async([self, watch, pinyin, loaded = std::move(loaded)]() mutable {
            if (!watch.expired()) self->finishInstallReload(pinyin, std::move(loaded));
        });
    });
}

void CityData::finishInstallReload(const std::string& pinyin, LoadedNetwork loaded) {
    {
        // After any switch that runs now, so that its network (perhaps of
        // the file before) is not the one that stays.
        SwitchGuard guard;
        std::optional<std::string> city;
        bool stillWanted = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            city = currentCity_;
            // Still the current offline city, and no newer file read meanwhile.
            stillWanted = shared() == this && localDB_.load() && eCity_ == pinyin && networkInstalls_ < loaded.installs;
        }
        if (stillWanted && loaded.network) {
            publishCity(std::move(city), pinyin, true, std::move(loaded));
            setHasCoordinate(checkCoordinate());
        } else if (stillWanted) {
            // The install checked the file; one that cannot be read now
            // leaves the network loaded before, as a switch would, and is
            // not tried again until the next install.
            Log::error("city %s: the installed database could not be loaded", pinyin.c_str());
            std::lock_guard<std::mutex> lock(mutex_);
            networkInstalls_ = loaded.installs;
        }
    }
    installReloadRunning_ = false;
    followInstalls();
}

}  // namespace kest
