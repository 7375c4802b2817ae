#pragma once

#include <QObject>

/**
 * @brief The input and output levels (0 to 1) of the running session, as notifying properties.
 *
 * Owned by `AppState` for the life of the process. GUI thread only: the model's level forwarding
 * hops here before it writes.
 */
class AudioMeterState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float input READ input NOTIFY inputChanged)
    Q_PROPERTY(float output READ output NOTIFY outputChanged)

public:
    using QObject::QObject;

    [[nodiscard]] float input() const { return m_input; }
    [[nodiscard]] float output() const { return m_output; }
    void setInput(float level);
    void setOutput(float level);

Q_SIGNALS:
    void inputChanged();
    void outputChanged();

private:
    float m_input = 0;
    float m_output = 0;
};
