#pragma once
// The session check for callers that wait for its answer.
//
// UserControl::updateSidSuccess either answers before it returns or keeps
// its success callback behind the login screen (no valid login) or the
// session-expired alert (token refused), to run it after a later login. A
// caller that waits for the answer must not hand it a callback into its own
// stack frame: checkSessionNow() gives the answer as a value and takes the
// action to do again after that later login separately, bound weakly to its
// screen (platform/foundation/weak_call.h), so the person's action is not lost
// and nothing writes into a frame that has returned.

#include <functional>
#include <string>

namespace kest {

enum class SessionCheck {
    Passed,         // the session is valid now
    Failed,         // no reply, offline without a cached check, or a refusal
    AwaitingLogin,  // the answer comes later: the login screen or the session-expired alert
                    // is shown, or (on the main thread, online) the check runs on a worker
};

// Why a check failed: the account error table's text of the service's
// answer, or "" when no usable reply came.
using SessionFailed = std::function<void(const std::string& message)>;

// Runs the session check: on the calling thread, except that on the main
// thread a check that must ask the network runs on a worker. With
// AwaitingLogin, `afterLogin` runs on the main thread once the check passes
// later (after the worker's answer or a later login; never when the person
// gives up or the check fails); with any other answer it never runs.
// `failed` runs once on the main thread (queued, also when the answer is
// Failed) when the check fails, now or after AwaitingLogin; never otherwise.
SessionCheck checkSessionNow(std::function<void()> afterLogin, SessionFailed failed = {});

// What the person is told of a failed check or account request: its
// message, or the no-connection text when there is none.
std::string accountFailureText(const std::string& message);

}  // namespace kest
