// The colour of the tray's mark: what an XEmbed tray asks for in _NET_SYSTEM_TRAY_COLORS, read from
// the owner of its selection on the test X server, and the contrast against a picture of the tray.

#include "platform/x11/SystemTrayColors.h"
#include "platform/x11/XcbQueries.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTest>

#include <xcb/xcb.h>

#include <array>
#include <vector>

class SystemTrayColorsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheNormalColour_data();
    void readsTheNormalColour();
    void contrastsWithTheTraysBackground_data();
    void contrastsWithTheTraysBackground();
    void takesTheAskedColourOnlyWhereItStandsOut_data();
    void takesTheAskedColourOnlyWhereItStandsOut();
    void findsTheColourTheTrayAsksFor();
};

namespace {

std::vector<std::uint32_t> colours(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    // Normal, then error, warning and success in their usual reds, oranges and greens.
    return {red, green, blue, 0xffff, 0, 0, 0xffff, 0x8000, 0, 0, 0xffff, 0};
}

// A tray icon's place as the screen shows it: the tray's background with a mark across the middle.
QImage trayPicture(const QColor &background, const QColor &mark)
{
    QImage picture(22, 22, QImage::Format_RGB32);
    picture.fill(background);
    QPainter painter(&picture);
    painter.fillRect(QRect(0, 4, 22, 14), mark);
    return picture;
}

} // namespace

void SystemTrayColorsTest::readsTheNormalColour_data()
{
    QTest::addColumn<std::vector<std::uint32_t>>("value");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("light grey") << colours(0xd0d0, 0xd0d0, 0xd0d0) << QColor::fromRgba64(0xd0d0, 0xd0d0, 0xd0d0);
    QTest::newRow("dark blue") << colours(0x1000, 0x2000, 0x8000) << QColor::fromRgba64(0x1000, 0x2000, 0x8000);
    std::vector<std::uint32_t> shortValue = colours(0xffff, 0xffff, 0xffff);
    shortValue.resize(11);
    QTest::newRow("one word short") << shortValue << QColor();
    QTest::newRow("a channel past 16 bits") << colours(0x10000, 0, 0) << QColor();
    QTest::newRow("empty") << std::vector<std::uint32_t>() << QColor();
}

void SystemTrayColorsTest::readsTheNormalColour()
{
    QFETCH(std::vector<std::uint32_t>, value);
    QFETCH(QColor, expected);
    QCOMPARE(SystemTrayColors::parseColors(value).value_or(QColor()), expected);
}

void SystemTrayColorsTest::contrastsWithTheTraysBackground_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QColor>("expected");

    // The mark drawn in the wrong colour first does not sway the choice.
    QTest::newRow("black panel, black mark") << trayPicture(Qt::black, Qt::black) << QColor(Qt::white);
    QTest::newRow("black panel, white mark") << trayPicture(Qt::black, Qt::white) << QColor(Qt::white);
    QTest::newRow("dark grey panel") << trayPicture(QColor(0x30, 0x30, 0x38), Qt::black) << QColor(Qt::white);
    QTest::newRow("light panel, white mark") << trayPicture(QColor(0xf0, 0xf0, 0xf0), Qt::white) << QColor(Qt::black);
    QTest::newRow("too small") << QImage(22, 4, QImage::Format_RGB32) << QColor();
    QTest::newRow("no picture") << QImage() << QColor();
}

void SystemTrayColorsTest::contrastsWithTheTraysBackground()
{
    QFETCH(QImage, picture);
    QFETCH(QColor, expected);
    QCOMPARE(SystemTrayColors::contrastingColor(picture).value_or(QColor()), expected);
}

void SystemTrayColorsTest::takesTheAskedColourOnlyWhereItStandsOut_data()
{
    QTest::addColumn<QColor>("requested");
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QColor>("expected");

    const QColor xfcePanel(0x35, 0x35, 0x35);
    QTest::newRow("Xfce 4.20: black asked on its dark panel")
        << QColor(Qt::black) << trayPicture(xfcePanel, Qt::black) << QColor(Qt::white);
    QTest::newRow("light grey asked on the dark panel")
        << QColor(0xd0, 0xd0, 0xd0) << trayPicture(xfcePanel, Qt::white) << QColor(0xd0, 0xd0, 0xd0);
    QTest::newRow("dark blue asked on a light panel")
        << QColor(0x10, 0x20, 0x80) << trayPicture(QColor(0xf0, 0xf0, 0xf0), Qt::black) << QColor(0x10, 0x20, 0x80);
    QTest::newRow("white asked on a light panel")
        << QColor(Qt::white) << trayPicture(QColor(0xe0, 0xe0, 0xe0), Qt::white) << QColor(Qt::black);
    QTest::newRow("mid grey asked on a mid grey panel")
        << QColor(0x80, 0x80, 0x80) << trayPicture(QColor(0x70, 0x70, 0x70), Qt::black) << QColor(Qt::white);
    QTest::newRow("nothing asked, dark panel") << QColor() << trayPicture(xfcePanel, Qt::black) << QColor(Qt::white);
    QTest::newRow("asked, no picture") << QColor(Qt::black) << QImage() << QColor(Qt::black);
    QTest::newRow("neither") << QColor() << QImage() << QColor();
}

void SystemTrayColorsTest::takesTheAskedColourOnlyWhereItStandsOut()
{
    QFETCH(QColor, requested);
    QFETCH(QImage, picture);
    QFETCH(QColor, expected);
    const std::optional<QColor> asked = requested.isValid() ? std::optional<QColor>(requested) : std::nullopt;
    QCOMPARE(SystemTrayColors::markColor(asked, picture).value_or(QColor()), expected);
}

// A window of the test owns a tray selection of its own (the test desktop's tint2 keeps screen 0's)
// and sets the colours, as a tray that follows its theme does.
void SystemTrayColorsTest::findsTheColourTheTrayAsksFor()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        QSKIP("needs the test X server (scripts/with-test-services.sh)");
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t tray = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, tray, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, 0, nullptr);

    const int unusedScreen = 7;
    QVERIFY(!SystemTrayColors::requestedColor(connection, unusedScreen).has_value());

    const xcb_atom_t selection = XcbQueries::internAtom(connection, "_NET_SYSTEM_TRAY_S7");
    xcb_set_selection_owner(connection, tray, selection, XCB_CURRENT_TIME);
    // A tray that sets no colours leaves the choice to its background.
    QVERIFY(!SystemTrayColors::requestedColor(connection, unusedScreen).has_value());

    const std::vector<std::uint32_t> value = colours(0xeeee, 0xdddd, 0x1111);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, tray,
        XcbQueries::internAtom(connection, "_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 32,
        std::uint32_t(value.size()), value.data());
    QCOMPARE(SystemTrayColors::requestedColor(connection, unusedScreen).value_or(QColor()),
        QColor::fromRgba64(0xeeee, 0xdddd, 0x1111));

    xcb_destroy_window(connection, tray);
    QVERIFY(!SystemTrayColors::requestedColor(connection, unusedScreen).has_value());
    xcb_disconnect(connection);
}

QTEST_GUILESS_MAIN(SystemTrayColorsTest)
#include "SystemTrayColorsTest.moc"
