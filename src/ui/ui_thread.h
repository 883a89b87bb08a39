#pragma once
// Hand-overs between the user-interface thread and the threads that use the
// scale (the weight endpoint's workers and the buttons' helper thread).
//
// Lock order: a thread may wait for the UI thread while it holds the scale
// lock, so the UI thread itself never waits for the scale lock. The buttons'
// scale work runs on a helper thread (RunOffUiThread) while the UI thread
// keeps serving hand-overs.
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace qb::ui {

// Runs f on the thread of context and waits for it; an error of f is raised
// again on the calling thread. Called on that thread already, it just runs f.
template <class F>
auto OnUiThread(QObject* context, F&& f) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (QThread::currentThread() == context->thread()) return f();
    std::exception_ptr error;
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(
            context,
            [&] {
                try {
                    f();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<R> result;
        QMetaObject::invokeMethod(
            context,
            [&] {
                try {
                    result.emplace(f());
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error) std::rethrow_exception(error);
        return std::move(*result);
    }
}

// Called on the UI thread: runs work on a helper thread and waits for it in a
// local event loop that serves hand-overs and repaints but holds user input
// back. An error of work is raised again here.
void RunOffUiThread(const std::function<void()>& work);

}  // namespace qb::ui
