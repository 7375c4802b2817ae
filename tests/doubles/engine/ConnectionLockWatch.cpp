/*
 * Asks the watched model whether the calling thread holds its connection lock and turns a breach
 * into a line of text.
 */
#include "ConnectionLockWatch.h"

#include "engine/AppState.h"

void ConnectionLockWatch::watch(const AppState *model)
{
    m_model = model;
}

void ConnectionLockWatch::forbidden(const char *call)
{
    // Loaded once, so the null check and the query use the same pointer even if `watch` swaps it
    // in between.
    const AppState *model = m_model;
    if (model && model->isConnectionLockHeldByCurrentThread())
        note(call, " under the connection lock");
}

void ConnectionLockWatch::required(const char *call)
{
    const AppState *model = m_model;
    if (model && !model->isConnectionLockHeldByCurrentThread())
        note(call, " without the connection lock");
}

QStringList ConnectionLockWatch::violations() const
{
    std::lock_guard lock(m_mutex);
    return m_violations;
}

void ConnectionLockWatch::note(const char *call, const char *where)
{
    std::lock_guard lock(m_mutex);
    m_violations << QString::fromLatin1(call) + QString::fromLatin1(where);
}
