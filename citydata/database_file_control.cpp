/*
 * Builds paths under the Caches folder for the downloaded city databases. The existence check also
 * creates the one-level folder first, so a caller that goes on to write there finds the folder
 * present.
 */
#include "citydata/database_file_control.h"

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"

namespace kest {

bool DatabaseFileControl::checkDBFileExistWithPath(const std::string& folder, const std::string& fileName) {
    auto dir = Paths::caches() / folder;
    if (!Files::isDirectory(dir)) {
        Log::infoLine(dir.string());
        Files::createDirectory(dir);
    }
    return Files::exists(fullPathWithPath(folder, fileName));
}

std::string DatabaseFileControl::fullPathWithPath(const std::string& folder, const std::string& fileName) {
    // The parts are joined by plain string concatenation with "/", and fileName is appended
    // exactly as given.
    return (Paths::caches() / folder).string() + "/" + fileName;
}

}  // namespace kest
