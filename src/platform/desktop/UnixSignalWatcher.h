#pragma once

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

/**
 * @brief Turns Unix signals into a Qt signal on the GUI thread.
 *
 * The handler only writes the signal number into a socket pair; a notifier on the GUI thread reads
 * it and emits `received`. One instance per process; create it on the GUI thread.
 */
class UnixSignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
};
