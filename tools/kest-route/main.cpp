// kest-route: route queries on a city database from the command line.
//
//   kest-route [--timing | --compare] [--reference] CITY_DB < pairs
//
// Each input line is START<TAB>END (station names). Without --timing each
// line is answered by START<TAB>END<TAB>TEXT, TEXT being the route JSON text
// of the offline search, or nothing when a name is not a station's. With
// --timing only statistics are printed: the median, 99th percentile and
// maximum time per query, and the share of each kind of answer.
// --reference runs the plain reference search instead of the fast one.
// --compare runs both and prints the pairs where they disagree (beyond the
// order of ties) with the difference; the exit status is 1 when any does.
// A database that cannot be read as a city gives exit status 1.

#include "core/global_data.h"
#include "core/transfer_control.h"
#include "core/transfer_search.h"
#include "tools/reference/tool_command.h"
#include "tools/reference/transfer_reference.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

void usage() { std::fprintf(stderr, "usage: kest-route [--timing | --compare] [--reference] CITY_DB < pairs\n"); }

const char* kindName(kest::TransferAnswerKind kind) {
    switch (kind) {
        case kest::TransferAnswerKind::NoStation: return "no station";
        case kest::TransferAnswerKind::WalkOnly: return "walk only";
        case kest::TransferAnswerKind::Direct: return "direct";
        case kest::TransferAnswerKind::OneTransfer: return "one transfer";
        case kest::TransferAnswerKind::TwoTransfers: return "two transfers";
        case kest::TransferAnswerKind::NoRoute: return "no route";
    }
    return "?";
}

double percentile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    const auto index = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    const auto command = kest::parseToolCommand(argc, argv, {"--timing", "--reference", "--compare"});
    if (!command) {
        usage();
        return 2;
    }
    const std::string& path = command->path;
    const bool timing = command->flags.count("--timing") > 0;
    const bool reference = command->flags.count("--reference") > 0;
    const bool compare = command->flags.count("--compare") > 0;

    kest::keepStdoutForAnswers();
    // A city without stations loads and answers every pair with nothing.
    auto network = kest::GlobalData::loadCity(path);
    if (!network) {
        std::fprintf(stderr, "kest-route: cannot load a city from %s\n", path.c_str());
        return 1;
    }
    kest::GlobalData::sharedInstance()->publish(network);

    kest::TransferSearch search;
    search.setProgressOutput(false);
    std::vector<double> times;
    std::map<std::string, int> kinds;
    std::size_t mostRoutes = 0;
    int disagreements = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto tab = line.find('\t');
        if (tab == std::string::npos) {
            std::fprintf(stderr, "kest-route: skipped a line without a tab\n");
            continue;
        }
        const std::string start = line.substr(0, tab);
        const std::string end = line.substr(tab + 1);
        if (compare) {
            const auto fast = search.run(*network, start, end, 0);
            const auto all = kest::TransferReference::getTransferResult(*network, start, end, 0, 1 << 30);
            const std::string problem = kest::TransferReference::compareAnswers(fast, all);
            if (!problem.empty()) {
                ++disagreements;
                std::cout << start << '\t' << end << '\t' << problem << '\n';
            }
            continue;
        }
        std::optional<std::string> text;
        const auto before = std::chrono::steady_clock::now();
        if (reference) {
            text = kest::TransferReference::getTransferResult(*network, start, end, 0);
        } else if (timing) {
            text = search.run(*network, start, end, 0);
        } else {
            text = kest::TransferControl::getTransferResult(start, end, 0);
        }
        const auto after = std::chrono::steady_clock::now();
        if (timing) {
            times.push_back(std::chrono::duration<double, std::milli>(after - before).count());
            if (!reference) {
                ++kinds[kindName(search.lastKind())];
                mostRoutes = std::max(mostRoutes, search.lastRouteCount());
            }
        } else {
            std::cout << start << '\t' << end << '\t' << text.value_or("") << '\n';
        }
    }
    if (compare) {
        std::fprintf(stderr, "kest-route: %d disagreement(s)\n", disagreements);
        return disagreements ? 1 : 0;
    }
    if (timing) {
        std::sort(times.begin(), times.end());
        std::printf("queries %zu\nmedian_ms %.3f\np99_ms %.3f\nmax_ms %.3f\n", times.size(), percentile(times, 0.5),
                    percentile(times, 0.99), times.empty() ? 0.0 : times.back());
        if (!reference) {
            std::printf("routes_max %zu\nkept_bytes %zu\n", mostRoutes, search.scratchBytes());
        }
        for (const auto& [name, count] : kinds) {
            std::printf("share %s %.1f%%\n", name.c_str(), 100.0 * count / static_cast<double>(times.size()));
        }
    }
    return 0;
}
