#pragma once
// One city of the city list, as the city screens hold it.

#include <string>

namespace kest {

class City {
public:
    City() = default;
    City(std::string name, std::string pinyin, std::string status)
        : cityName(std::move(name)), cityPinyin(std::move(pinyin)), cityStatus(std::move(status)) {}
    static City initWithCityName(std::string name, std::string pinyin, std::string status) {
        return City(std::move(name), std::move(pinyin), std::move(status));
    }

    std::string cityName;
    std::string cityPinyin;
    std::string cityStatus;
};

}  // namespace kest
