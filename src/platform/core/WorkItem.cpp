/*
 * Keeps the cancelled state in a shared atomic flag that make() creates; an item without one never
 * counts as cancelled.
 */
#include "platform/core/WorkItem.h"

WorkItem WorkItem::make()
{
    WorkItem item;
    item.m_cancelled = std::make_shared<std::atomic<bool>>(false);
    return item;
}

void WorkItem::cancel() const
{
    if (m_cancelled)
        m_cancelled->store(true);
}

bool WorkItem::isCancelled() const
{
    return m_cancelled && m_cancelled->load();
}
