// Where the control panel opens for tray icons at every edge, on narrow and offset screens, and
// without any icon geometry.

#include "shell/panel/PanelPlacement.h"

#include <QTest>

#include <optional>

// Table-driven checks of the arithmetic that turns an anchor and a usable frame into the panel's
// top left corner. Qt Test pairs each slot with its _data slot by name and runs it once per row.
// The expected points fit a panel of 340 by 520, a gap of 6 to the anchor and a side margin of 8,
// so a change to any of these shifts most rows. The second table feeds the result of statusArea()
// into the same origin() call, so it depends on both functions.
class PanelPlacementTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void origin_data();
    void origin();
    void atTheStatusArea_data();
    void atTheStatusArea();
};

void PanelPlacementTest::origin_data()
{
    QTest::addColumn<std::optional<QRect>>("icon");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("expected");

    const QRect topTrayFrame(0, 30, 1920, 1050);
    const QRect bottomTrayFrame(0, 0, 1920, 1050);
    // Goes with rows that have icon geometry. If the pointer were used by mistake, x would end at
    // the left margin instead of the expected place.
    const QPoint nowhere(-1, -1);

    // The icon's middle is 949 + 22 / 2 = 960, less half the panel gives 790; y is 3 + 24 + 6 =
    // 33.
    QTest::newRow("centred under an icon of a top tray")
        << std::optional(QRect(949, 3, 22, 24)) << nowhere << topTrayFrame << QPoint(790, 33);
    QTest::newRow("near the right edge: 8 points inside")
        << std::optional(QRect(1896, 3, 22, 24)) << nowhere << topTrayFrame << QPoint(1572, 33);
    QTest::newRow("near the left edge: 8 points inside")
        << std::optional(QRect(2, 3, 22, 24)) << nowhere << topTrayFrame << QPoint(8, 33);
    // Above the icon, y is 1053 - 6 - 520 = 527.
    QTest::newRow("a bottom tray: 6 points above the icon")
        << std::optional(QRect(1890, 1053, 22, 24)) << nowhere << bottomTrayFrame << QPoint(1572, 527);
    // Both margins can't hold here: 300 - 8 - 340 = -48, so the panel's left part hangs off the
    // screen.
    QTest::newRow("a narrower screen than the panel: the right margin wins")
        << std::optional(QRect(140, 0, 20, 20)) << nowhere << QRect(0, 20, 300, 800) << QPoint(-48, 26);
    QTest::newRow("a second screen to the right")
        << std::optional(QRect(3150, 2, 20, 20)) << nowhere << QRect(1920, 24, 1280, 1000) << QPoint(2852, 28);
    // Above would be 480 - 6 - 520 = -46, which is clamped to the frame's top, 0.
    QTest::newRow("no room below or above: kept inside from the top")
        << std::optional(QRect(400, 480, 20, 20)) << nowhere << QRect(0, 0, 800, 500) << QPoint(240, 0);
    QTest::newRow("no icon geometry: under the pointer")
        << std::optional<QRect>() << QPoint(500, 300) << QRect(0, 0, 1920, 1080) << QPoint(330, 306);
    QTest::newRow("no icon geometry, pointer at the bottom: above it")
        << std::optional<QRect>() << QPoint(1900, 1070) << QRect(0, 0, 1920, 1080) << QPoint(1572, 544);
    QTest::newRow("an empty icon geometry counts as none")
        << std::optional(QRect()) << QPoint(500, 300) << QRect(0, 0, 1920, 1080) << QPoint(330, 306);
}

void PanelPlacementTest::origin()
{
    QFETCH(std::optional<QRect>, icon);
    QFETCH(QPoint, pointer);
    QFETCH(QRect, frame);
    QFETCH(QPoint, expected);
    QCOMPARE(PanelPlacement::origin(icon, pointer, frame), expected);
}

// Without a tray's position or a pointer to trust, the panel opens by the desktop's status icons.
void PanelPlacementTest::atTheStatusArea_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("a bar at the top (GNOME): 6 points under it, 8 inside the right edge")
        << QRect(0, 0, 1280, 800) << QRect(0, 32, 1280, 768) << QPoint(932, 38);
    QTest::newRow("a panel at the bottom (Xfce, KDE): 6 points above it")
        << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1050) << QPoint(1572, 524);
    // The 7 is the gap of 6 below an area ending at 1. That area must not be empty, or origin()
    // would fall back to the pointer.
    QTest::newRow("no bar: the top right corner")
        << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1080) << QPoint(1572, 7);
    QTest::newRow("a screen to the right of another, a dock at the left")
        << QRect(1920, 0, 1280, 1024) << QRect(1990, 27, 1210, 997) << QPoint(2852, 33);
}

void PanelPlacementTest::atTheStatusArea()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, available);
    QFETCH(QPoint, expected);
    QCOMPARE(
        PanelPlacement::origin(PanelPlacement::statusArea(screen, available), QPoint(-1, -1), available), expected);
}

// No application object is needed, as only rectangles and points are computed.
QTEST_APPLESS_MAIN(PanelPlacementTest)
#include "PanelPlacementTest.moc"
