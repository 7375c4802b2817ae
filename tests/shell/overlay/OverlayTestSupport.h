#pragma once

// What both overlay tests share: a desktop double and the QML set-up of the overlay's windows,
// the island's own view included.

#include "engine/AppState.h"
#include "platform/core/DesktopEvents.h"

#include <QQmlEngine>

/** A desktop whose compositing manager the test switches on and off. */
class FakeDesktop final : public DesktopEvents
{
public:
    bool compositing = true;
    [[nodiscard]] bool isCompositing() const override { return compositing; }
    void switchDesktop() { Q_EMIT currentDesktopChanged(); }
    void activateOther() { Q_EMIT activeWindowChanged(); }
    /** A compositing manager starts or quits. */
    void setCompositing(bool on)
    {
        compositing = on;
        Q_EMIT compositingChanged();
    }
};
