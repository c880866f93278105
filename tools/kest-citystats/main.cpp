// kest-citystats: the size of a city database and how well its network
// connects random pairs of stations.
//
//   kest-citystats [--pairs N] [--seed S] CITY_DB
//
// Prints one "key value" line each: stations, lines, metro_lines,
// stop_rows, walk_links, served_pct (stations where a line stops),
// lines_per_stop (lines per served station, on average), pairs, then the
// share (%) of each kind of answer of the route search over N pairs of
// distinct stations drawn at random with seed S (default 4000 pairs, seed
// 1): walk_pct, direct_pct, one_pct, two_pct, none_pct, and within_two_pct,
// the pairs answered by a walk or a route of at most two transfers. The same
// file, N and S always give the same figures. Exit status 1 when the file
// cannot be loaded as a city, 2 on bad arguments.

#include "core/transfer_search.h"
#include "tools/reference/tool_command.h"
#include "tools/reference/transfer_reference.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace {

void usage() { std::fprintf(stderr, "usage: kest-citystats [--pairs N] [--seed S] CITY_DB\n"); }

}  // namespace

int main(int argc, char** argv) {
    const auto command = kest::parseToolCommand(argc, argv, {}, {"--pairs", "--seed"});
    if (!command) {
        usage();
        return 2;
    }
    const std::string& path = command->path;
    long pairs = command->numbers.count("--pairs") ? command->numbers.at("--pairs") : 4000;
    const long seed = command->numbers.count("--seed") ? command->numbers.at("--seed") : 1;

    kest::keepStdoutForAnswers();
    const auto network = kest::TransferReference::loadCity(path);
    if (!network || network->stationsCount <= 1) {
        std::fprintf(stderr, "kest-citystats: cannot load a city from %s\n", path.c_str());
        return 1;
    }
    const kest::CityNetwork& net = *network;

    int metro = 0;
    for (int line = 1; line < net.linesCount; ++line) metro += net.isMetroLine(line) ? 1 : 0;
    int served = 0;
    std::size_t stopRows = 0;
    for (int station = 1; station < net.stationsCount; ++station) {
        const std::size_t records = net.stationsAndLines.records(station).size();
        served += records > 0 ? 1 : 0;
        stopRows += records;
    }
    std::size_t walkLinks = 0;
    for (int station : net.cityWalkStationsId.ids()) walkLinks += net.cityWalkStationsId.values(station).size();
    const int stations = net.stationsCount - 1;
    std::printf("stations %d\nlines %d\nmetro_lines %d\nstop_rows %zu\nwalk_links %zu\n", stations,
                std::max(net.linesCount - 1, 0), metro, stopRows, walkLinks);
    std::printf("served_pct %.1f\nlines_per_stop %.2f\n", 100.0 * served / stations,
                served ? static_cast<double>(stopRows) / served : 0.0);

    std::map<kest::TransferAnswerKind, long> kinds;
    if (stations >= 2) {
        kest::TransferSearch search;
        search.setProgressOutput(false);
        std::mt19937 rng(static_cast<unsigned>(seed));
        std::uniform_int_distribution<int> pick(1, stations);
        for (long n = 0; n < pairs; ++n) {
            const int a = pick(rng);
            int b = pick(rng);
            while (b == a) b = pick(rng);
            search.run(net, net.stationName(a), net.stationName(b), 0);
            ++kinds[search.lastKind()];
        }
    } else {
        pairs = 0;
    }
    const double all = pairs > 0 ? static_cast<double>(pairs) : 1.0;
    auto pct = [&](kest::TransferAnswerKind kind) { return 100.0 * static_cast<double>(kinds[kind]) / all; };
    using Kind = kest::TransferAnswerKind;
    std::printf("pairs %ld\nwalk_pct %.1f\ndirect_pct %.1f\none_pct %.1f\ntwo_pct %.1f\nnone_pct %.1f\n", pairs,
                pct(Kind::WalkOnly), pct(Kind::Direct), pct(Kind::OneTransfer), pct(Kind::TwoTransfers),
                pct(Kind::NoRoute));
    std::printf("within_two_pct %.1f\n", pairs > 0 ? 100.0 - pct(Kind::NoRoute) - pct(Kind::NoStation) : 0.0);
    return 0;
}
