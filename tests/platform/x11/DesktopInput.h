#pragma once

// Real input on the test X server, as a user gives it: XTest presses and keys through xdotool.

#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace DesktopInput {

/** Moves the pointer to @p at and clicks @p button there. */
inline bool press(QPoint at, int button = 1)
{
    return QProcess::execute(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                   QString::number(button)})
        == 0;
}

/** Moves the pointer to @p at, pressing nothing. */
inline bool move(QPoint at)
{
    return QProcess::execute(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())})
        == 0;
}

/** Moves the pointer to @p at and clicks the left button there twice, @p apartMs apart. */
inline bool doubleClick(QPoint at, int apartMs = 60)
{
    return QProcess::execute(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                   QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"), QString::number(apartMs),
                   QStringLiteral("1")})
        == 0;
}

/** Types the key combination @p keys (xdotool's names, e.g. "ctrl+h") into the focused window. */
inline bool key(const QString &keys)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

/** Types @p text into the focused window, key by key. */
inline bool type(const QString &text)
{
    return QProcess::execute(QStringLiteral("xdotool"),
               {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("8"), QStringLiteral("--"), text})
        == 0;
}

/** The window that has the X server's input focus, 0 if none can be read. */
inline quint64 focusedWindow()
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
    if (!xdotool.waitForFinished(5000) || xdotool.exitCode() != 0)
        return 0;
    return xdotool.readAllStandardOutput().trimmed().toULongLong();
}

} // namespace DesktopInput
