/*
 * Runs a GLib main loop on its own thread and hands it tasks as idle sources. Each task moves into
 * a heap std::function owned by its source: runTask calls it once, and dropTask deletes it when
 * the source is destroyed, whether or not it ran. The destructor queues a quit behind the earlier
 * tasks, joins the thread, and only then releases the loop and the context.
 */
#include "platform/foundation/glib_thread.h"

#include <glib.h>

#include <thread>

namespace kest {

struct GlibThread::Impl {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;
};

namespace {

gboolean runTask(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void dropTask(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// Queues a task on the context: an idle source always runs on the thread
// that iterates the context (g_main_context_invoke could run it inline).
void queue(GMainContext* context, std::function<void()> task) {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, runTask, new std::function<void()>(std::move(task)), dropTask);
    g_source_attach(source, context);
    // Attaching gives the context its own reference, so the source lives on until it has run.
    g_source_unref(source);
}

}  // namespace

std::string takeGlibError(GError* error, const char* what) {
    std::string reason = what;
    if (error) {
        reason += ": ";
        reason += error->message;
        g_error_free(error);
    }
    return reason;
}

GlibThread::GlibThread(const std::string& name) : impl_(std::make_unique<Impl>()) {
    impl_->context = g_main_context_new();
    impl_->loop = g_main_loop_new(impl_->context, FALSE);
    Impl* impl = impl_.get();
    impl_->thread = std::thread([impl, name] {
        // Linux thread names hold at most 15 characters, so longer names are cut.
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        g_main_context_push_thread_default(impl->context);
        g_main_loop_run(impl->loop);
        g_main_context_pop_thread_default(impl->context);
    });
}

GlibThread::~GlibThread() {
    GMainLoop* loop = impl_->loop;
    // The quit is queued rather than called, so tasks posted earlier run first.
    queue(impl_->context, [loop] { g_main_loop_quit(loop); });
    impl_->thread.join();
    // Released only after the join, once no thread iterates the context.
    g_main_loop_unref(impl_->loop);
    g_main_context_unref(impl_->context);
}

void GlibThread::post(std::function<void()> task) { queue(impl_->context, std::move(task)); }

}  // namespace kest
