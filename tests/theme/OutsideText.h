#pragma once

// Text that comes from outside the program (application names, window titles that web pages
// write, the services' messages, the user's files and settings) must be drawn exactly as it came:
// a string that merely looks like markup stays those characters, and an image tag in it never
// makes the program fetch the address it names. These are the strings the views' tests put in
// every such place, and the local address that catches a fetch.
//
// Main thread only. An `AddressTrap` owns its listening socket and lives as long as the test that
// made it.

#include <QFontMetricsF>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cmath>
#include <memory>

namespace OutsideText {

/** One odd string: a row name for QtTest and the text itself. */
struct Case {
    const char *tag;
    QString text;
};

/** A web server on 127.0.0.1 that answers nothing and writes down every path asked of it. */
class AddressTrap
{
public:
    AddressTrap()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QList<QByteArray> request = socket->readLine().split(' ');
                    m_paths << QString::fromLatin1(request.value(1));
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    [[nodiscard]] bool isListening() const { return m_server.isListening(); }
    /** An address on this trap with @p path. */
    [[nodiscard]] QString address(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    /** Every path asked for since the trap was made or last cleared, in order. */
    [[nodiscard]] const QStringList &paths() const { return m_paths; }
    void clear() { m_paths.clear(); }

private:
    QTcpServer m_server;
    QStringList m_paths;
};

/** The odd strings; the image tag points at @p trap. */
inline QList<Case> cases(const AddressTrap &trap)
{
    return {
        {"bold tag", QStringLiteral("<b>x</b>")},
        {"image tag", QStringLiteral("<img src=\"%1\">").arg(trap.address(QStringLiteral("/x")))},
        {"entity", QStringLiteral("a &lt; b")},
        {"script tag", QStringLiteral("How the <script> tag works")},
        {"open script", QStringLiteral("<script>y")},
    };
}

/** The odd strings as the rows of a QtTest data function, in a column named @p column. */
inline void addRows(const char *column, const AddressTrap &trap)
{
    QTest::addColumn<QString>(column);
    for (const Case &odd : cases(trap))
        QTest::newRow(odd.tag) << odd.text;
}

/**
 * Whether the text item @p text shows @p expected character for character: its text is the string
 * and the width it asks for is that of the string's characters in its font, which a string read as
 * markup never is (tags vanish, entities shrink, an image has its own size).
 */
inline bool drawnAsItCame(QQuickItem *text, const QString &expected)
{
    if (!text) {
        qWarning("no text item");
        return false;
    }
    if (text->property("text").toString() != expected) {
        qWarning() << "shows" << text->property("text").toString() << "instead of" << expected;
        return false;
    }
    const qreal padding = text->property("leftPadding").toReal() + text->property("rightPadding").toReal();
    const qreal drawn = text->implicitWidth() - padding;
    const qreal characters = QFontMetricsF(text->property("font").value<QFont>()).horizontalAdvance(expected);
    if (std::abs(drawn - characters) > 1.0) {
        qWarning() << expected << "is drawn" << drawn << "wide, its characters are" << characters;
        return false;
    }
    return true;
}

/**
 * Whether the engine that shows the views fetched nothing from @p trap since it was last cleared,
 * apart from a control: a text item of that engine beside the views, told to read its string as
 * rich text (what the toolkit picks for a string with tags unless told otherwise), loads its image
 * the way theirs would, after theirs; once its request has come, theirs would have too. Clears the
 * trap.
 */
inline bool nothingFetched(QQmlEngine &engine, QQuickItem *parent, AddressTrap &trap)
{
    // The views lay their text out, and so ask for its images, when they draw a frame.
    if (QQuickWindow *window = parent->window()) {
        QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
        window->update();
        if (!drawn.wait(5000)) {
            qWarning("the views drew no frame");
            return false;
        }
    }
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nText { textFormat: Text.RichText }", QUrl());
    std::unique_ptr<QObject> made(component.create());
    auto *control = qobject_cast<QQuickItem *>(made.get());
    if (!control) {
        qWarning() << component.errorString();
        return false;
    }
    // A new address each time: the engine keeps what it once loaded and would not ask again.
    static int controls = 0;
    const QString path = QStringLiteral("/control-%1").arg(++controls);
    control->setParentItem(parent);
    control->setProperty("text", QStringLiteral("<img src=\"%1\">").arg(trap.address(path)));
    if (!QTest::qWaitFor([&trap, &path] { return trap.paths().contains(path); }, 5000)) {
        qWarning("the control's image was never asked for: the trap cannot tell");
        return false;
    }
    QStringList others = trap.paths();
    trap.clear();
    others.removeIf([](const QString &asked) { return asked.startsWith(QLatin1String("/control-")); });
    if (!others.isEmpty()) {
        qWarning() << "fetched" << others;
        return false;
    }
    return true;
}

} // namespace OutsideText
