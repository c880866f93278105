/*
 * Shows desktop notices through libnotify on a GLib thread of its own. show() starts that thread
 * on first use and posts each notice to it. There, State initialises libnotify, reads the server's
 * capabilities until it gets a list, escapes the body for markup servers, attaches the action, and
 * keeps each shown notification referenced until the service reports it closed. The destructor
 * posts a last task that drops the references still held and uninitialises libnotify, then joins
 * the thread.
 */
#include "platform/services/libnotify_desktop_notifier.h"

#include "platform/foundation/glib_thread.h"

#include <libnotify/notify.h>

#include <cstring>
#include <utility>
#include <vector>

namespace kest {

// Lives on the GLib thread: every member but `thread` is touched there only.
struct LibnotifyDesktopNotifier::State {
    bool capsKnown = false;
    bool markup = false;                    // the service reads the body as markup
    bool actions = false;                   // the service shows actions
    std::vector<NotifyNotification*> open;  // shown and not yet closed (their actions may still come)
    std::unique_ptr<GlibThread> thread;

    ~State() {
        // Each pointer in open still holds the reference taken by notify_notification_new.
        for (NotifyNotification* n : open) g_object_unref(n);
    }

    void readCaps() {
        if (capsKnown) return;
        GList* caps = notify_get_server_caps();
        if (!caps) return;  // no service yet: asked again next time
        capsKnown = true;
        for (GList* c = caps; c; c = c->next) {
            const char* cap = static_cast<const char*>(c->data);
            if (std::strcmp(cap, "body-markup") == 0) markup = true;
            if (std::strcmp(cap, "actions") == 0) actions = true;
        }
        g_list_free_full(caps, g_free);
    }

    void show(const DesktopNotice& notice, const Done& done, Activated activated) {
        // libnotify is initialised with the first notice's app name and stays initialised until
        // the destructor's task.
        if (!notify_is_initted() && !notify_init(notice.appName.c_str())) {
            done(false, "libnotify cannot start");
            return;
        }
        readCaps();
        std::string body = notice.body;
        if (markup) {
            // For a markup server the body is escaped so it shows as typed, e.g. "a < b" is sent
            // as "a &lt; b".
            gchar* escaped = g_markup_escape_text(body.c_str(), -1);
            body = escaped;
            g_free(escaped);
        }
        NotifyNotification* n = notify_notification_new(notice.appName.c_str(), body.c_str(), nullptr);
        notify_notification_set_hint(n, "suppress-sound", g_variant_new_boolean(TRUE));
        if (actions && !notice.action.empty() && activated) {
            // libnotify owns the heap copy of the callback and releases it through dropActivated.
            notify_notification_add_action(n, "ok", notice.action.c_str(), actionPicked,
                                           new Activated(std::move(activated)), dropActivated);
        }
        GError* error = nullptr;
        if (!notify_notification_show(n, &error)) {
            // On failure the only reference is released here, so the notification never joins
            // open.
            g_object_unref(n);
            done(false, takeGlibError(error, "the desktop shows no notifications"));
            return;
        }
        // The handler's data is this State, which lets closed() and the destructor disconnect it
        // by that pointer.
        g_signal_connect(n, "closed", G_CALLBACK(closed), this);
        open.push_back(n);
        done(true, "");
    }

    static void actionPicked(NotifyNotification*, char*, gpointer data) { (*static_cast<Activated*>(data))(); }
    static void dropActivated(gpointer data) { delete static_cast<Activated*>(data); }

    static void closed(NotifyNotification* n, gpointer data) {
        auto* self = static_cast<State*>(data);
        // The reference released below is the one show() kept when it added n to open.
        std::erase(self->open, n);
        g_signal_handlers_disconnect_by_data(n, self);
        g_object_unref(n);
    }
};

LibnotifyDesktopNotifier::LibnotifyDesktopNotifier() : state_(std::make_shared<State>()) {}

LibnotifyDesktopNotifier::~LibnotifyDesktopNotifier() {
    if (!state_->thread) return;
    State* state = state_.get();
    state_->thread->post([state] {
        // Released here, before libnotify lets go of its connection: notices
        // already shown stay on the desktop, their actions now reach nobody.
        for (NotifyNotification* n : state->open) {
            g_signal_handlers_disconnect_by_data(n, state);
            g_object_unref(n);
        }
        state->open.clear();
        if (notify_is_initted()) notify_uninit();
    });
    state_->thread.reset();  // runs the task above, then joins
}

void LibnotifyDesktopNotifier::show(const DesktopNotice& notice, Done done, Activated activated) {
    if (!state_->thread) state_->thread = std::make_unique<GlibThread>("kest-notify");
    State* state = state_.get();
    // The notice and callbacks are copied into the task, and only the raw State pointer crosses
    // threads. state_ outlives that task because the destructor joins the thread before its
    // members go.
    state_->thread->post([state, notice, done = std::move(done), activated = std::move(activated)]() mutable {
        state->show(notice, done, std::move(activated));
    });
}

}  // namespace kest
