// Installation of a downloaded city package, the wait a person sees after
// the transfer: the metropolis city's package (about 3,200 stations) is
// unpacked into a temporary folder inside the city folder, its database
// passes PRAGMA integrity_check and the table test, and is renamed over the
// installed one.
//
// Reported counters: package_MB (the zip) and database_MB (unpacked).

#include "platform/foundation/paths.h"
#include "store/database_file_control.h"

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// Zips `database` as the entry <pinyin>.sqlite, the way the update server packs it.
bool writePackage(const fs::path& database, const fs::path& package, const std::string& pinyin) {
    std::ifstream in(database, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    zipFile zip = zipOpen64(package.c_str(), APPEND_STATUS_CREATE);
    if (!zip || bytes.empty()) return false;
    zip_fileinfo info{};
    bool ok = zipOpenNewFileInZip64(zip, (pinyin + ".sqlite").c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

void BM_InstallPackage(benchmark::State& state) {
    const fs::path database = fs::path(KEST_BUILD_DIR) / "generated" / "cities" / "metropolis";
    if (!fs::exists(database)) {
        state.SkipWithError("city metropolis missing: build the target kest_metropolis_db");
        return;
    }
    const fs::path home = fs::temp_directory_path() / ("kest-bench-install-" + std::to_string(::getpid()));
    fs::remove_all(home);
    kest::Paths::setHome(home);
    const fs::path package = home / "metropolis_20240601.data.zip";
    fs::create_directories(home);
    if (!writePackage(database, package, "metropolis")) {
        state.SkipWithError("could not write the package");
        return;
    }
    for (auto _ : state) {
        const bool installed = kest::DatabaseFileControl::installPackage(package, "metropolis", "metropolis_20240601");
        if (!installed) state.SkipWithError("the package was not installed");
        benchmark::DoNotOptimize(installed);
    }
    state.counters["package_MB"] = static_cast<double>(fs::file_size(package)) / (1024.0 * 1024.0);
    state.counters["database_MB"] = static_cast<double>(fs::file_size(database)) / (1024.0 * 1024.0);
    fs::remove_all(home);
}
BENCHMARK(BM_InstallPackage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
