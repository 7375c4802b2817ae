#pragma once

#include <QString>

/**
 * @brief A steady sine tone played into the test sound server's "microphone" sink while it lives,
 * so that a session captures sound rather than falling into standby.
 *
 * Loads PulseAudio's module-sine through pactl and unloads it again. Ownership: owns the module.
 * Thread affinity: none (it only runs pactl).
 */
class TestTone
{
public:
    /** @brief Starts a tone of @p frequency Hz; isPlaying() says whether the server took it. */
    explicit TestTone(int frequency = 440);
    ~TestTone();
    TestTone(const TestTone &) = delete;
    TestTone &operator=(const TestTone &) = delete;

    /** @brief Whether the tone plays. */
    [[nodiscard]] bool isPlaying() const { return !m_module.isEmpty(); }

private:
    QString m_module;
};
