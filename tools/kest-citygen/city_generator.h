#pragma once
// Deterministic generation of city databases (see main.cpp).

#include "store/city_db_writer.h"

#include <optional>
#include <string>

namespace kest {

// The city of a preset ("demo", "metropolis", "sparse" or "dense", see main.cpp);
// nullopt for an unknown preset.
std::optional<CityDbContent> generateCity(const std::string& preset, unsigned long long seed);

}  // namespace kest
