#include "citydata/check_update_view_controller.h"

#include "online/connection_control.h"
#include "online/service_hosts.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text_util.h"
#include "shell/custom_view_controller.h"
#include "shell/registry.h"

namespace kest {

namespace {

std::string text(const Value& reply, const char* key) {
    auto it = reply.find(key);
    if (it == reply.end() || it->is_null()) return {};
    return stringValue(*it);
}

bool flag(const Value& reply, const char* key) {
    auto it = reply.find(key);
    return it != reply.end() && boolValue(*it);
}

bool isStoreBuild() {
    return toLower(Registry::info(InfoKey::kChannelID)) == "appstore";
}

}  // namespace

CheckUpdateViewController::~CheckUpdateViewController() { delegate_.store(nullptr); }

std::string CheckUpdateViewController::softwareUrl() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return softwareUrl_;
}

void CheckUpdateViewController::beginCheckUpdate(bool isSoftware) {
    if (!isSoftware) return;  // the city-database check belongs to the city screens
    auto self = shared_from_this();
    runDetached<CheckUpdateViewController>(self, [](CheckUpdateViewController& c) { c.runSoftwareCheck(); });
}

void CheckUpdateViewController::runSoftwareCheck() {
    std::string version = Registry::info(InfoKey::kShortVersion);
    std::optional<Value> reply =
        ConnectionControl::connectWithUrl(ServiceHosts::updateCheckUrl(), "get", Value{{"appver", version}});
    std::optional<std::string> newest;
    if (reply && reply->is_object()) {
        if (!isStoreBuild() && flag(*reply, "update")) {
            std::lock_guard<std::mutex> lock(mutex_);
            softwareUrl_ = text(*reply, "url");
            newest = text(*reply, "ver");
        } else if (isStoreBuild() && flag(*reply, "appstoreupdate")) {
            std::lock_guard<std::mutex> lock(mutex_);
            softwareUrl_ = text(*reply, "appstoreurl");
            newest = text(*reply, "appstorever");
        }
    } else {
        Log::info("application update check: no reply");
    }
    auto self = shared_from_this();
    MainQueue::async([self, newest] { self->finishCheckSoftwareUpdate(newest); });
}

void CheckUpdateViewController::finishCheckSoftwareUpdate(const std::optional<std::string>& version) {
    if (CheckUpdateDelegate* d = delegate_.load()) d->finishCheckSoftwareUpdate(version);
}

}  // namespace kest
