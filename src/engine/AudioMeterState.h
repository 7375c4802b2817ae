#pragma once

#include <QObject>

#include <atomic>
#include <memory>

/**
 * @brief The input and output levels (0 to 1) of the running session.
 *
 * Owned by `AppState` for the life of the process. Any thread may write and read the levels: the
 * capture and the player store theirs as they measure them, and the island reads both once per
 * frame it draws, so that no level costs the GUI thread a wake-up of its own. The properties have
 * no change signal for that reason; a view that shows them polls on its own frame clock.
 */
class AudioMeterState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float input READ input)
    Q_PROPERTY(float output READ output)

public:
    /** @brief The two levels, shared with the threads that write them and may outlive the meter. */
    struct Levels {
        std::atomic<float> input {0};
        std::atomic<float> output {0};
    };

    explicit AudioMeterState(QObject *parent = nullptr);

    [[nodiscard]] float input() const { return m_levels->input.load(std::memory_order_relaxed); }
    [[nodiscard]] float output() const { return m_levels->output.load(std::memory_order_relaxed); }
    void setInput(float level) { m_levels->input.store(level, std::memory_order_relaxed); }
    void setOutput(float level) { m_levels->output.store(level, std::memory_order_relaxed); }

    /** @brief The storage the levels live in, for a writer on another thread to keep. */
    [[nodiscard]] std::shared_ptr<Levels> levels() const { return m_levels; }

private:
    const std::shared_ptr<Levels> m_levels;
};
