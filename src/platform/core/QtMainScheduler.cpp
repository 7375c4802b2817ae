/*
 * Posts work to the application object's event loop, so it runs on that object's thread and not
 * inside the call, even when the caller is already there.
 */
#include "platform/core/QtMainScheduler.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

QtMainScheduler &QtMainScheduler::shared()
{
    static QtMainScheduler scheduler;
    return scheduler;
}

WorkItem QtMainScheduler::asyncAfter(std::chrono::milliseconds delay, Work work)
{
    WorkItem item = WorkItem::make();
    auto *app = QCoreApplication::instance();
    if (!app) {
        // The work is never queued in this case, so the item comes back already cancelled.
        item.cancel();
        return item;
    }
    // The timer must be started on the GUI thread, whichever thread asks.
    QMetaObject::invokeMethod(
        app,
        [delay, item, work = std::move(work), app]() mutable {
            // The delay counts from when the GUI thread handles the request, and cancellation is
            // checked only when the timer fires.
            QTimer::singleShot(delay, app, [item, work = std::move(work)] {
                if (!item.isCancelled())
                    work();
            });
        },
        Qt::QueuedConnection);
    return item;
}

void QtMainScheduler::async(Work work)
{
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}
