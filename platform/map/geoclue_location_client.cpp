/*
 * Runs a GeoClue client whose State is touched only on a private GLib thread; start(), stop() and
 * the destructor reach it by posting tasks. start() creates that thread on first use. begin()
 * creates the client proxy once and then asks it to start. Each location-updated signal opens a
 * location proxy, and its coordinates go to the fix handler. The wanted flag is cleared by stop()
 * and by the first failure, which silences later results. One shared cancellable lets the
 * destructor cut off pending calls before the thread joins.
 */
#include "platform/map/geoclue_location_client.h"

#include "platform/foundation/glib_thread.h"

#include <geoclue.h>

#include <utility>

namespace kest {

// Lives on the GLib thread: every member but `thread` is touched there only.
struct GeoClueLocationClient::State {
    std::string desktopId;
    Handlers handlers;
    // fail() clears this flag, so at most one failure is reported per start().
    bool wanted = false;    // between start() and stop()
    // Keeps a second start() from creating another proxy while the first is still pending.
    bool creating = false;  // the client proxy is being created
    GClueClient* client = nullptr;
    // Every asynchronous call is given this one cancellable, so a single cancel in the destructor
    // aborts all of them.
    GCancellable* cancellable = g_cancellable_new();
    std::unique_ptr<GlibThread> thread;

    // Runs when state_ is released, which happens after the destructor has joined the thread.
    ~State() {
        if (client) g_object_unref(client);
        g_object_unref(cancellable);
    }

    void fail(const std::string& reason) {
        if (!wanted) return;
        wanted = false;
        if (handlers.failure) handlers.failure(reason);
    }

    void begin() {
        wanted = true;
        if (client) {
            callStart();
        } else if (!creating) {
            // A start() arriving before created() runs only sets wanted. created() then starts the
            // client.
            creating = true;
            gclue_client_proxy_create(desktopId.c_str(), GCLUE_ACCURACY_LEVEL_EXACT, cancellable, created, this);
        }
    }

    void end() {
        wanted = false;
        // Stop is fire-and-forget and the proxy is kept, so the next begin() calls start on it
        // directly.
        if (client) gclue_client_call_stop(client, nullptr, nullptr, nullptr);
    }

    void callStart() { gclue_client_call_start(client, cancellable, started, this); }

    static void created(GObject*, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GClueClient* client = gclue_client_proxy_create_finish(result, &error);
        if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_error_free(error);
            return;  // shutting down: `data` may be gone
        }
        auto* self = static_cast<State*>(data);
        self->creating = false;
        if (!client) {
            self->fail(takeGlibError(error, "GeoClue gave no client"));
            return;
        }
        if (error) g_error_free(error);
        self->client = client;
        // The signal is connected once, when the proxy is made, so restarting never adds a second
        // handler.
        g_signal_connect(client, "location-updated", G_CALLBACK(locationUpdated), self);
        // A stop() posted while the proxy was being created leaves wanted false, so the client is
        // kept but not started.
        if (self->wanted) self->callStart();
    }

    static void started(GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        // Success needs nothing further; fixes arrive through location-updated.
        if (gclue_client_call_start_finish(GCLUE_CLIENT(source), result, &error)) return;
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_error_free(error);
            return;
        }
        static_cast<State*>(data)->fail(takeGlibError(error, "GeoClue refused to start"));
    }

    static void locationUpdated(GClueClient*, const char* /*oldPath*/, const char* newPath, gpointer data) {
        auto* self = static_cast<State*>(data);
        // Each new location path gets its own proxy. Updates that arrive after stop() are dropped.
        if (!self->wanted || !newPath) return;
        gclue_location_proxy_new_for_bus(G_BUS_TYPE_SYSTEM, G_DBUS_PROXY_FLAGS_NONE, "org.freedesktop.GeoClue2",
                                         newPath, self->cancellable, locationRead, self);
    }

    static void locationRead(GObject*, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GClueLocation* location = gclue_location_proxy_new_for_bus_finish(result, &error);
        if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_error_free(error);
            return;
        }
        auto* self = static_cast<State*>(data);
        if (!location) {
            self->fail(takeGlibError(error, "GeoClue's location cannot be read"));
            return;
        }
        if (error) g_error_free(error);
        const Coordinate fix{gclue_location_get_latitude(location), gclue_location_get_longitude(location)};
        g_object_unref(location);
        // wanted is checked again because stop() may have run while the location proxy was being
        // created.
        if (self->wanted && self->handlers.fix) self->handlers.fix(fix);
    }
};

GeoClueLocationClient::GeoClueLocationClient(std::string desktopId) : state_(std::make_shared<State>()) {
    state_->desktopId = std::move(desktopId);
}

GeoClueLocationClient::~GeoClueLocationClient() {
    // Without a thread, no task was ever posted, so there is nothing to stop or cancel.
    if (!state_->thread) return;
    State* state = state_.get();
    state_->thread->post([state] {
        state->end();
        // Pending calls report cancelled and leave `state` alone.
        g_cancellable_cancel(state->cancellable);
        // Disconnecting means no later location-updated emission reaches state once this task has
        // run.
        if (state->client) g_signal_handlers_disconnect_by_data(state->client, state);
    });
    state_->thread.reset();  // runs the task above, then joins
}

void GeoClueLocationClient::start(Handlers handlers) {
    // The thread is created lazily, so nothing runs before the first start(). Later starts reuse
    // the same thread.
    if (!state_->thread) state_->thread = std::make_unique<GlibThread>("kest-geoclue");
    State* state = state_.get();
    // The handlers are moved into the task, so they are assigned on the GLib thread, where the
    // callbacks read them.
    state_->thread->post([state, handlers = std::move(handlers)]() mutable {
        state->handlers = std::move(handlers);
        state->begin();
    });
}

void GeoClueLocationClient::stop() {
    if (!state_->thread) return;
    State* state = state_.get();
    state_->thread->post([state] { state->end(); });
}

}  // namespace kest
