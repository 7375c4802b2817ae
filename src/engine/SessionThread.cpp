#include "engine/SessionThread.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QSemaphore>
#include <QThread>

#include <glib.h>

SessionThread::SessionThread(const QString &name)
    : m_thread(new QThread)
{
    m_thread->setObjectName(name);
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    // The thread's event dispatcher exists by the time it reports that it has started, and Qt's
    // GLib dispatcher has made its own context the thread's default one.
    QSemaphore running;
    QObject::connect(
        m_thread, &QThread::started, m_thread,
        [this, &running] {
            const QAbstractEventDispatcher *dispatcher = QThread::currentThread()->eventDispatcher();
            if (dispatcher && dispatcher->inherits("QEventDispatcherGlib"))
                m_glibContext = g_main_context_ref_thread_default();
            running.release();
        },
        Qt::DirectConnection);
    m_thread->start();
    running.acquire();
    QObject::disconnect(m_thread, &QThread::started, m_thread, nullptr);
}

SessionThread::~SessionThread()
{
    m_thread->quit();
    if (m_glibContext)
        g_main_context_unref(m_glibContext);
}

bool SessionThread::isCurrent() const
{
    return QThread::currentThread() == m_thread;
}
