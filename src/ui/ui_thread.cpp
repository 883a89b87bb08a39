#include "ui/ui_thread.h"

#include <QEventLoop>
#include <thread>

namespace qb::ui {

void RunOffUiThread(const std::function<void()>& work) {
    QEventLoop loop;
    std::exception_ptr error;
    std::thread helper([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        // queued: delivered once the loop below runs, even if work was quick
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    helper.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace qb::ui
