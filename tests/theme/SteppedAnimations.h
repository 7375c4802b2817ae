#pragma once

// Qt Quick's animations on a clock the test moves: installed, every animation stands still until
// `step()` moves the clock on, so a test can look at a transition at a moment of its choosing.

#include <QAnimationDriver>

class SteppedAnimations final : public QAnimationDriver
{
public:
    [[nodiscard]] qint64 elapsed() const override { return m_now; }

    /** Moves the animations @p ms milliseconds on. */
    void step(qint64 ms)
    {
        m_now += ms;
        advance();
    }

private:
    qint64 m_now = 0;
};
