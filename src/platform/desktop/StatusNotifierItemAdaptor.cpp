/*
 * Answers the icon, tool tip and menu reads by asking the item at that moment, so nothing is
 * cached here, and passes the host's clicks on to the same item. Changes travel the other way: the
 * item's signals trigger NewIcon and NewToolTip, which carry no value, so a host has to read the
 * property again.
 */
#include "platform/desktop/StatusNotifierItemAdaptor.h"

#include "platform/desktop/StatusNotifierItem.h"

// The item is also the QObject parent: QtDBus finds adaptors among an exported object's children,
// and m_item stays valid because the parent deletes this object.
StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem *item)
    : QDBusAbstractAdaptor(item)
    , m_item(item)
{
    connect(item, &StatusNotifierItem::iconChanged, this, &StatusNotifierItemAdaptor::NewIcon);
    connect(item, &StatusNotifierItem::toolTipChanged, this, &StatusNotifierItemAdaptor::NewToolTip);
}

QString StatusNotifierItemAdaptor::iconName() const
{
    return m_item->iconName();
}

QString StatusNotifierItemAdaptor::iconThemePath() const
{
    return m_item->iconThemePath();
}

StatusNotifierIconPixmaps StatusNotifierItemAdaptor::iconPixmap() const
{
    return m_item->iconPixmaps();
}

StatusNotifierToolTip StatusNotifierItemAdaptor::toolTip() const
{
    return m_item->toolTip();
}

QDBusObjectPath StatusNotifierItemAdaptor::menu() const
{
    return QDBusObjectPath(m_item->menuPath());
}

void StatusNotifierItemAdaptor::Activate(int x, int y)
{
    m_item->activate(QPoint(x, y));
}

void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y)
{
    // A middle click: the icon has one action, so it does what a click does.
    m_item->activate(QPoint(x, y));
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y)
{
    m_item->requestContextMenu(QPoint(x, y));
}

void StatusNotifierItemAdaptor::Scroll(int delta, const QString &orientation)
{
    // Scrolling over the icon changes nothing in this program.
    Q_UNUSED(delta);
    Q_UNUSED(orientation);
}
