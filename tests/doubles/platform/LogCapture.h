#pragma once

#include "platform/core/PlatformLogging.h"

#include <QStringList>
#include <QtMessageHandler>

#include <functional>
#include <mutex>

/**
 * @brief Collects the program's log lines while it lives, through a Qt message handler in place of
 * the diagnostic log file.
 *
 * Messages of the program's own categories ("quenlith.*") are kept, in the order they were
 * logged, and go nowhere else; every other message passes on to the handler before (QtTest's,
 * so `QTest::ignoreMessage` still works for them). The observer, when given, sees each kept line
 * on the thread that logs it, before it is kept. Lines may come from any thread; make and destroy
 * captures in nested order, on one thread, while no other thread logs.
 */
class LogCapture
{
public:
    using Observer = std::function<void(const QString &)>;

    explicit LogCapture(Observer observer = {})
        : m_observer(std::move(observer))
    {
        std::lock_guard lock(installMutex());
        m_outer = current();
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        std::lock_guard lock(installMutex());
        current() = m_outer;
        qInstallMessageHandler(m_previous);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    [[nodiscard]] QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    [[nodiscard]] int count(const QString &line) const { return int(lines().count(line)); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler previous = nullptr;
        {
            std::lock_guard lock(installMutex());
            LogCapture *capture = current();
            if (capture && isProgramLogCategory(context.category)) {
                if (capture->m_observer)
                    capture->m_observer(message);
                std::lock_guard lines(capture->m_mutex);
                capture->m_lines << message;
                return;
            }
            // The outermost capture's predecessor is the handler that was there before any capture.
            for (LogCapture *c = capture; c; c = c->m_outer)
                previous = c->m_previous;
        }
        if (previous)
            previous(type, context, message);
    }

    static std::mutex &installMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }

    Observer m_observer;
    LogCapture *m_outer = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};
