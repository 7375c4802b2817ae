/*
 * Reports both calls to the watch, then records them; `hide` leaves `shownFor` at the last model
 * shown.
 */
#include "FakeOverlay.h"

#include "ConnectionLockWatch.h"

FakeOverlay::FakeOverlay(ConnectionLockWatch &watch)
    : m_watch(watch)
{ }

void FakeOverlay::show(AppState &state)
{
    m_watch.forbidden("overlay show");
    calls << QStringLiteral("show");
    shownFor = &state;
}

void FakeOverlay::hide()
{
    m_watch.forbidden("overlay hide");
    calls << QStringLiteral("hide");
}
