/*
 * Builds the list's address from the configured base and a category, fetches it through
 * ConnectionControl, and turns a reply into the app objects the screen shows. For category 5 the
 * address is the base followed by "5/0".
 */
#include "settings/recommend_control.h"

#include "online/reply_check.h"
#include "platform/foundation/text_util.h"
#include "settings/settings_info.h"
#include "store/connection_control.h"

namespace kest {

std::optional<Value> RecommendControl::getRecommendInfoWithCategoryId(int categoryId) {
    const std::string url = formatObjc("%@%d/0", SettingsInfo::recommendBaseUrl(), categoryId);
    return ConnectionControl::connectWithUrl(url, "get");
}

std::vector<Value> RecommendControl::appsOf(const std::optional<Value>& reply) {
    std::vector<Value> apps;
    // No reply, from no data or no JSON, gives an empty list.
    if (!reply) return apps;
    CheckedList checked = checkList(*reply, kListLimit, [](const Value& item) { return item.is_object(); });
    for (Value& app : checked.records) apps.push_back(std::move(app));
    return apps;
}

}  // namespace kest
