#include "citydata/change_city_view_controller.h"

#include "store/database_file_control.h"

namespace kest {

std::vector<std::string> ChangeCityViewController::getDownloadedCityData() {
    return DatabaseFileControl::getDownloadedCitesArray();
}

}  // namespace kest
