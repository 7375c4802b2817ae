#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>

// The structures a StatusNotifierItem sends over D-Bus, with their marshalling; both the item and
// the hosts that tests play read them with these operators.

/** @brief One icon image, "(iiay)": ARGB32 pixels in network byte order, row by row. */
struct StatusNotifierIconPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;

    friend bool operator==(const StatusNotifierIconPixmap &, const StatusNotifierIconPixmap &) = default;
};

/** @brief The same icon at several sizes, "a(iiay)". */
using StatusNotifierIconPixmaps = QList<StatusNotifierIconPixmap>;

/** @brief The tool tip, "(sa(iiay)ss)": icon name, icon images, title and text. */
struct StatusNotifierToolTip {
    QString iconName;
    StatusNotifierIconPixmaps pixmaps;
    QString title;
    QString text;
};

Q_DECLARE_METATYPE(StatusNotifierIconPixmap)
Q_DECLARE_METATYPE(StatusNotifierToolTip)

QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierIconPixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierIconPixmap &pixmap);
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierToolTip &toolTip);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierToolTip &toolTip);

/** @brief Makes the structures above known to QtDBus; safe to call more than once. */
void registerStatusNotifierTypes();
