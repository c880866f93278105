#pragma once
// Files of the downloaded city databases under the Caches folder.

#include <string>

namespace kest {

class DatabaseFileControl {
public:
    // Creates Caches/<folder> when it is missing (one level, logging its
    // path), then answers whether Caches/<folder>/<fileName> exists.
    static bool checkDBFileExistWithPath(const std::string& folder, const std::string& fileName);
    // Caches/<folder>/<fileName>; tests and creates nothing.
    static std::string fullPathWithPath(const std::string& folder, const std::string& fileName);
};

}  // namespace kest
