#pragma once
// A thread serving a GLib main context of its own, for the clients of the
// desktop's D-Bus services (GeoClue, the notification service). Their
// replies and signals arrive on this thread, never on the app's main loop,
// which is not a GLib loop; the clients hand results to the main loop with
// MainQueue::async.
//
// The thread starts with the object. post() may be called from any thread;
// tasks run on the GLib thread in order, with the context as the thread's
// default, so asynchronous GIO calls made in a task report back there. The
// destructor runs the tasks already posted, then stops and joins the thread;
// asynchronous calls still in flight then never report.

#include <functional>
#include <memory>
#include <string>

struct _GError;

namespace kest {

// "what: the error's message" (just `what` without an error); frees the
// error. For log lines about the D-Bus services.
std::string takeGlibError(_GError* error, const char* what);

class GlibThread {
public:
    explicit GlibThread(const std::string& name);
    ~GlibThread();
    GlibThread(const GlibThread&) = delete;
    GlibThread& operator=(const GlibThread&) = delete;

    void post(std::function<void()> task);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kest
