// The temporary folders and homes of city_db_builder.h, apart from the
// builder: they use the foundation only, so the lowest test programs link
// them without the city database writer.
#include "tests/support/city_db_builder.h"

#include "platform/foundation/paths.h"
#include "platform/foundation/user_defaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>
#include <unistd.h>

namespace kest {

CityTestDir::CityTestDir() {
    static std::atomic<int> counter{0};
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("kest-city-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::error_code ec;
        if (std::filesystem::create_directory(path_, ec)) break;
        // Only a name already taken is worth another try.
        if (ec && ec != std::errc::file_exists) {
            ADD_FAILURE() << "cannot make a test folder " << path_ << ": " << ec.message();
            break;
        }
    }
}

CityTestDir::~CityTestDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

CityTestHome::CityTestHome() : previous_(Paths::home()) {
    Paths::setHome(dir_.path());
    UserDefaults::standard().setString("DBFiles", "DBFiles");
    std::error_code ec;
    std::filesystem::create_directories(Paths::caches() / "DBFiles", ec);
}

CityTestHome::~CityTestHome() { Paths::setHome(previous_); }

std::filesystem::path CityTestHome::cityDbPath(const std::string& pinyin) const {
    return Paths::caches() / "DBFiles" / pinyin;
}

}  // namespace kest
