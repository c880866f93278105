#pragma once
// The city chooser. Only the list of downloaded cities is here so far.

#include <string>
#include <vector>

namespace kest {

class ChangeCityViewController {
public:
    // Pinyins of the downloaded city databases: the entries below the city
    // database folder (sub-folders included) whose names have no extension,
    // are not "Snapshots" and hold no "_".
    static std::vector<std::string> getDownloadedCityData();
};

}  // namespace kest
