#pragma once

#include "engine/SessionOverlay.h"

#include <QStringList>

class ConnectionLockWatch;

/**
 * @brief An overlay that shows nothing and records "show" and "hide" in call order.
 *
 * GUI thread only. Owned by the test; borrows the watch, which outlives it.
 */
class FakeOverlay final : public SessionOverlay
{
public:
    explicit FakeOverlay(ConnectionLockWatch &watch);

    void show(AppState &state) override;
    void hide() override;

    QStringList calls;
    /** @brief The model of the latest `show`, not owned; none before the first. */
    AppState *shownFor = nullptr;

private:
    ConnectionLockWatch &m_watch;
};
