#include "online/device_sender.h"

#include "online/service_hosts.h"
#include "platform/foundation/digest.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/info.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"

namespace kest {

namespace {

constexpr const char* kDefaultAppStoreId = "739206158";

// The registration goes to "softer.php" on the update service's host.
std::string pushHost() { return ServiceHosts::updateServiceHost(); }

int appStoreId() {
    std::string id = Info::string("AppStoreId");
    return intValue(id.empty() ? std::string(kDefaultAppStoreId) : id);
}

// The token as a query value: GB18030 bytes for non-ASCII text, and every
// byte but the unreserved characters escaped ("<" "%3C", " " "%20", ">" "%3E"),
// so that nothing in it can end the value or add a parameter.
std::string escapedToken(const std::string& token) {
    return escapeAllButUnreserved(utf8ToGb18030(token).value_or(token));
}

}  // namespace

std::string DeviceSender::registrationUrl(const std::string& token) {
    return formatObjc("%@?act=save&appId=%d&token=%@", pushHost() + "/softer.php", appStoreId(), escapedToken(token));
}

void DeviceSender::sendDeviceToPushServer(const std::string& token) {
    // The token identifies the device: the log shows only its start.
    Log::infoLine(formatObjc(
        "---->发送设备id到：%@",
        formatObjc("%@?act=save&appId=%d&token=%@", pushHost() + "/softer.php", appStoreId(), Log::redact(token))));
    sendRequestByGet(registrationUrl(token));
}

void DeviceSender::sendRequestByGet(const std::string& url) {
    HttpRequest request = HttpRequest::get(url);
    request.timeoutSeconds = 60;
    request.maxBodyBytes = ServiceHosts::maxReplyBytes();
    request.headers.emplace_back("Content-Type", "text/html");
    receivedData_.clear();
    std::shared_ptr<DeviceSender> self = shared_from_this();
    HttpClient::sendAsync(std::move(request), [self](HttpResponse response) {
        if (!response.error.empty()) {
            Log::infoLine(formatObjc("[connection,didFailWithError=%@]", response.error));
            if (DeviceSenderDelegate* delegate = self->delegate_) delegate->didSendDeviceFailed(*self, response.error);
            return;
        }
        // The reply's headers (cookies among them) and its body mean nothing
        // to the app and may carry the server's secrets: only the status and
        // the length reach the log.
        self->receivedData_ = std::move(response.body);
        Log::infoLine(
            format("[connectionDidFinishLoading,status=%d,length=%zu]", response.status, self->receivedData_.size()));
        if (DeviceSenderDelegate* delegate = self->delegate_) delegate->didSendDeviceSuccess(*self);
    });
}

}  // namespace kest
