#pragma once
// One piece of feedback as the form hands it to the store: the text, the
// contact the user typed and the application version. The city and the time
// are carried but never stored or sent. A new record has id 0 and empty texts.

#include <string>

namespace kest {

struct FeedBack {
    int feedBackId = 0;            // nothing sets it
    std::string feedBackContent;   // the feedback text
    std::string feedBackContract;  // phone number, mail address or QQ number; may be empty
    std::string feedBackVersion;   // the application's short version
    std::string feedBackCityName;  // current city's name; neither stored nor sent
    std::string feedBackTime;      // nothing sets it; neither stored nor sent
};

}  // namespace kest
