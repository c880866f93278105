#include "settings/recommend_control.h"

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
    if (!reply || !reply->is_array()) return apps;
    for (const Value& item : *reply)
        if (item.is_object()) apps.push_back(item);
    return apps;
}

}  // namespace kest
