// The control panel's shadow: its picture offscreen, and on the test desktop (picom compositing)
// the shadow's window under a panel, following it, letting clicks through and going with it.

#include "shell/panel/PanelShadow.h"
#include "shell/panel/PanelShadowWindow.h"

#include "platform/x11/DesktopInput.h"
#include "platform/x11/X11WindowHints.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTest>

namespace {

constexpr int margin = PanelShadowWindow::margin;
const QSize panelSize(340, 520);

// A plain window of one colour that counts the presses it gets.
class Plain final : public QRasterWindow
{
public:
    explicit Plain(QColor color)
        : m_color(color)
    { }
    int presses = 0;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(0, 0), size()), m_color); }
    void mousePressEvent(QMouseEvent *) override { ++presses; }

private:
    QColor m_color;
};

} // namespace

class PanelShadowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pictureFadesOutAroundThePanel_data();
    void pictureFadesOutAroundThePanel();
    void pictureFollowsTheScreenScale();
    void shadowLiesUnderThePanelFollowsItAndLetsClicksThrough();
};

void PanelShadowTest::pictureFadesOutAroundThePanel_data()
{
    // Points beside one edge, at 1, 6 and 14 points out; the last column is the window's edge.
    QTest::addColumn<QPoint>("edge");
    QTest::addColumn<QPoint>("outward");
    const int midX = margin + panelSize.width() / 2;
    const int midY = margin + panelSize.height() / 2;
    QTest::newRow("below") << QPoint(midX, margin + panelSize.height()) << QPoint(0, 1);
    QTest::newRow("above") << QPoint(midX, margin - 1) << QPoint(0, -1);
    QTest::newRow("left") << QPoint(margin - 1, midY) << QPoint(-1, 0);
    QTest::newRow("right") << QPoint(margin + panelSize.width(), midY) << QPoint(1, 0);
}

void PanelShadowTest::pictureFadesOutAroundThePanel()
{
    QFETCH(QPoint, edge);
    QFETCH(QPoint, outward);
    const QImage picture = PanelShadowWindow::render(panelSize, 14, 1);
    QCOMPARE(picture.size(), panelSize + QSize(2 * margin, 2 * margin));
    const auto alpha = [&picture](QPoint p) { return qAlpha(picture.pixel(p)); };
    const int near = alpha(edge + outward);
    const int middle = alpha(edge + 6 * outward);
    const int far = alpha(edge + 14 * outward);
    QVERIFY2(near > middle && middle > far, qPrintable(QStringLiteral("%1 %2 %3").arg(near).arg(middle).arg(far)));
    QVERIFY(near <= qRound(255 * PanelShadowWindow::opacity));
    // Nothing is cut off at the window's edge.
    const QPoint border(outward.x() < 0 ? 0
            : outward.x() > 0           ? picture.width() - 1
                                        : edge.x(),
        outward.y() < 0       ? 0
            : outward.y() > 0 ? picture.height() - 1
                              : edge.y());
    QCOMPARE(alpha(border), 0);
}

void PanelShadowTest::pictureFollowsTheScreenScale()
{
    const QImage single = PanelShadowWindow::render(panelSize, 14, 1);
    const QImage twice = PanelShadowWindow::render(panelSize, 14, 2);
    QCOMPARE(twice.size(), single.size() * 2);
    QCOMPARE(twice.devicePixelRatio(), 2.0);
    // The same shadow in finer pixels: 3 points below the panel it is as dark in both.
    const QPoint below(margin + 100, margin + panelSize.height() + 3);
    QVERIFY(std::abs(qAlpha(single.pixel(below)) - qAlpha(twice.pixel(below * 2))) <= 8);
    // The panel's shadow is moved down: darker below it than above it.
    QVERIFY(qAlpha(single.pixel(below)) > qAlpha(single.pixel(below.x(), margin - 3)));
}

void PanelShadowTest::shadowLiesUnderThePanelFollowsItAndLetsClicksThrough()
{
    if (QGuiApplication::platformName() != u"xcb")
        QSKIP("needs the test desktop");
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();

    Plain desktop(Qt::white);
    desktop.setFlags(Qt::FramelessWindowHint);
    desktop.setGeometry(area);
    desktop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desktop));

    Plain panel(QColor(5, 5, 5));
    panel.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    panel.setGeometry(QRect(area.topLeft() + QPoint(200, 100), panelSize));
    PanelShadow shadow;
    shadow.setRadius(14);
    shadow.setTarget(&panel);
    QCOMPARE(shadow.shadowWindow(), nullptr);
    panel.create();
    if (!X11WindowHints::isComposited(panel))
        QSKIP("no compositing manager runs");

    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QWindow *window = shadow.shadowWindow();
    QVERIFY(window);
    QVERIFY(window->flags().testFlag(Qt::WindowTransparentForInput));
    QTRY_COMPARE(window->geometry(), panel.geometry().adjusted(-margin, -margin, margin, margin));

    // On screen: darker just below the panel than further out, where the white desktop shows.
    const QPoint below(panel.geometry().center().x(), panel.geometry().bottom() + 4);
    const auto grey
        = [screen](QPoint at) { return qGray(screen->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0)); };
    QTRY_VERIFY2(grey(below) < 200, qPrintable(QString::number(grey(below))));
    QCOMPARE(grey(below + QPoint(0, margin + 10)), 255);
    // The panel itself is above its shadow.
    QCOMPARE(grey(panel.geometry().center()), 5);

    // A click on the shadow reaches the window under it.
    QVERIFY(DesktopInput::press(below));
    QTRY_COMPARE(desktop.presses, 1);
    QCOMPARE(panel.presses, 0);

    // It moves with the panel and goes when the panel is hidden.
    panel.setPosition(panel.position() + QPoint(40, 30));
    QTRY_COMPARE(window->geometry(), panel.geometry().adjusted(-margin, -margin, margin, margin));
    panel.hide();
    QCOMPARE(shadow.shadowWindow(), nullptr);
}

QTEST_MAIN(PanelShadowTest)
#include "PanelShadowTest.moc"
