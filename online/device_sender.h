#pragma once
// Sends the device's push-notification token to the push registration
// service ("softer.php" on the update service's host) and reports the outcome
// to a delegate. The log shows the token's start only, and of the reply only
// its status and length.

#include <memory>
#include <string>

namespace kest {

class DeviceSender;

// Both operations are optional (default bodies do nothing).
class DeviceSenderDelegate {
public:
    virtual ~DeviceSenderDelegate() = default;
    // The whole reply arrived (any HTTP status).
    virtual void didSendDeviceSuccess(DeviceSender& /*sender*/) {}
    // The request failed before a reply came; `error` describes why.
    virtual void didSendDeviceFailed(DeviceSender& /*sender*/, const std::string& /*error*/) {}
};

// One sender per token report. The request runs in the background and its
// outcome arrives on the main queue; exactly one delegate operation is called
// per request, after the connection ended. Make senders with
// initWithDelegate (shared): the request keeps its sender alive until the
// delegate was told, so the delegate may release it inside its callback.
class DeviceSender : public std::enable_shared_from_this<DeviceSender> {
public:
    explicit DeviceSender(DeviceSenderDelegate* delegate = nullptr) : delegate_(delegate) {}
    static std::shared_ptr<DeviceSender> initWithDelegate(DeviceSenderDelegate* delegate) {
        return std::make_shared<DeviceSender>(delegate);
    }

    DeviceSenderDelegate* delegate() const { return delegate_; }
    void setDelegate(DeviceSenderDelegate* delegate) { delegate_ = delegate; }

    // Builds the registration URL for the token text and sends it.
    void sendDeviceToPushServer(const std::string& token);
    // GET `url` (60 s time-out, "Content-Type: text/html", no cache).
    void sendRequestByGet(const std::string& url);

    // The registration URL for a token: <update host>/softer.php?act=save&
    // appId=<store id>&token=<token, escaped>.
    static std::string registrationUrl(const std::string& token);
    // The reply body collected by the last request.
    const std::string& receivedData() const { return receivedData_; }

private:
    DeviceSenderDelegate* delegate_;
    std::string receivedData_;
};

}  // namespace kest
