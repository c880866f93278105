#pragma once
// Checks of the installed city databases.

#include <string>

namespace kest {

class UpdateControl {
public:
    // True when the city database of that pinyin (in the folder named by the
    // user default "DBFiles") holds the table `walk`, that is, when it is of
    // the current format. A missing file is false and is not created.
    static bool checkNewVersionDatabase(const std::string& cityPinyin);
};

}  // namespace kest
