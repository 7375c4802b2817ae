#pragma once

class AppState;

/**
 * @brief The session overlay as the model sees it: shown at the start of a session, hidden at its
 * stop. GUI thread only; never called while the model holds its connection lock.
 */
class SessionOverlay
{
public:
    virtual ~SessionOverlay() = default;

    /** @brief Replaces any previous overlay with one for @p state, which outlives it. */
    virtual void show(AppState &state) = 0;
    virtual void hide() = 0;
};
