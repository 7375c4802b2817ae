#include "ManualClock.h"
#include "mainwindow/auth/AuthSideSignalField.h"
#include "mainwindow/dashboard/DashboardBackground.h"
#include "theme/MarkAnimationDriver.h"

#include "theme/QmlScene.h"
#include "theme/QuickItems.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <memory>

// The backdrops as Qt Quick items on a real (offscreen) window: when the side field asks for frames,
// what time it draws, and that neither takes clicks nor shows up for assistive technologies.

namespace {

const QByteArray scene = R"(
import QtQuick
import Quenlith.MainWindow

Item {
    width: 320; height: 240
    DashboardBackground { objectName: "background"; anchors.fill: parent }
    MouseArea {
        objectName: "beneath"
        property int clicks: 0
        anchors.fill: parent
        onClicked: clicks += 1
    }
    Item {
        objectName: "group"
        anchors.fill: parent
        AuthSideSignalField { objectName: "field"; anchors.fill: parent }
    }
    Text { objectName: "label"; text: "QUENLITH"; color: "white"; x: 130; y: 110
           Accessible.role: Accessible.StaticText; Accessible.name: text }
}
)";

QDateTime at(double secondsSince2001)
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).addMSecs(qint64(secondsSince2001 * 1000));
}

// How many pixels of @p a and @p b differ by more than @p tolerance in some channel.
int differingPixels(const QImage &a, const QImage &b, int tolerance = 2)
{
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    if (left.size() != right.size())
        return -1;
    int differing = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance
                || std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++differing;
        }
    }
    return differing;
}

} // namespace

class BackdropItemsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void fieldAsksForFramesOnlyWhileShownAndExposed();
    void fieldAsksForAtMost20FramesASecond();
    void fieldDrawsTheClocksTime();
    void backgroundRunsNoTimerAndRepaintsOnResize();
    void clicksGoThroughToWhatLiesBeneath();
    void backdropsStayOutOfTheAccessibilityTree();

private:
    template<typename T> T *find(const char *name) { return m_scene->find<T>(name); }
    [[nodiscard]] MarkAnimationDriver *driver()
    {
        return find<AuthSideSignalField>("field")->findChild<MarkAnimationDriver *>();
    }
    void showAndWait();
    void shoot(const QString &name);

    std::unique_ptr<QmlScene> m_scene;
    ManualClock m_clock {at(800'000'000.0)};
};

void BackdropItemsTest::init()
{
    m_scene = std::make_unique<QmlScene>(QSize(320, 240), Qt::black);
    QVERIFY(m_scene->load(scene));
    find<AuthSideSignalField>("field")->setClock(&m_clock);
    QVERIFY(driver());
}

void BackdropItemsTest::cleanup()
{
    m_scene.reset();
}

void BackdropItemsTest::showAndWait()
{
    m_scene->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_scene->window()));
}

void BackdropItemsTest::shoot(const QString &name)
{
    // Pictures to look at beside the layout, only when asked for (QUENLITH_TEST_SHOTS=folder).
    const QString folder = qEnvironmentVariable("QUENLITH_TEST_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    m_scene->window().grabWindow().save(folder + QStringLiteral("/backdrop-window-") + name + QStringLiteral(".png"));
}

void BackdropItemsTest::fieldAsksForFramesOnlyWhileShownAndExposed()
{
    auto *field = find<AuthSideSignalField>("field");
    QSignalSpy frames(driver(), &MarkAnimationDriver::frameDue);
    QVERIFY(!field->isAnimating());

    showAndWait();
    QTRY_VERIFY(field->isAnimating());
    QTRY_VERIFY(frames.count() >= 2);

    // The timer stops, and no frame is asked for while the field cannot be seen.
    const auto staysStill = [&] {
        if (!QTest::qWaitFor([&] { return !field->isAnimating(); }))
            return false;
        frames.clear();
        QTest::qWait(200);
        return frames.isEmpty();
    };
    m_scene->window().hide();
    QVERIFY2(staysStill(), "hidden window");
    m_scene->window().show();
    QTRY_VERIFY(field->isAnimating());
    m_scene->window().showMinimized();
    QVERIFY2(staysStill(), "minimised window");
    m_scene->window().showNormal();
    QTRY_VERIFY(field->isAnimating());
    find<QQuickItem>("group")->setVisible(false);
    QVERIFY2(staysStill(), "hidden ancestor");
    find<QQuickItem>("group")->setVisible(true);
    QTRY_VERIFY(field->isAnimating());
    field->setParentItem(nullptr);
    QVERIFY2(staysStill(), "taken off the window");
}

void BackdropItemsTest::fieldAsksForAtMost20FramesASecond()
{
    showAndWait();
    QTRY_VERIFY(find<AuthSideSignalField>("field")->isAnimating());
    QSignalSpy frames(driver(), &MarkAnimationDriver::frameDue);
    QElapsedTimer elapsed;
    elapsed.start();
    QTest::qWait(600);
    const double seconds = double(elapsed.elapsed()) / 1000;
    // A frame every 0.05 s at the most: no more than one frame per 50 ms that passed, and still
    // animating (a frame at least every tenth of a second, allowing for a busy machine).
    QVERIFY2(frames.count() <= int(seconds * 20) + 1, qPrintable(QString::number(frames.count())));
    QVERIFY2(frames.count() >= 3, qPrintable(QString::number(frames.count())));
}

void BackdropItemsTest::fieldDrawsTheClocksTime()
{
    const QSizeF size(320, 240);
    // Each item paints into its own texture, which the window then blends over the one beneath.
    const auto expected = [&](double t) {
        QImage field(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        field.fill(Qt::transparent);
        QPainter fieldPainter(&field);
        AuthSideSignalField::paintFrame(fieldPainter, size, t);
        fieldPainter.end();
        QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        DashboardBackground::paintFrame(painter, size);
        painter.drawImage(0, 0, field);
        return image;
    };
    const double first = 800'000'000.0;
    const double second = first + 3.25;
    m_clock.set(at(first));
    find<QQuickItem>("label")->setVisible(false);
    showAndWait();
    QTRY_COMPARE(differingPixels(m_scene->window().grabWindow(), expected(first)), 0);
    shoot(QStringLiteral("first"));

    // The clock moves only when told: the next frames draw the new time, and the old picture is gone.
    m_clock.set(at(second));
    QTRY_COMPARE(differingPixels(m_scene->window().grabWindow(), expected(second)), 0);
    QVERIFY(differingPixels(m_scene->window().grabWindow(), expected(first)) > 0);
}

void BackdropItemsTest::backgroundRunsNoTimerAndRepaintsOnResize()
{
    auto *background = find<DashboardBackground>("background");
    QVERIFY(background->findChildren<QTimer *>().isEmpty());
    QVERIFY(!background->findChild<MarkAnimationDriver *>());
    find<QQuickItem>("group")->setVisible(false); // the background alone
    showAndWait();
    QImage before = m_scene->window().grabWindow();
    // Beyond its old width the window shows its own black until the background grows.
    m_scene->window().resize(400, 300);
    m_scene->root()->setSize(QSizeF(400, 300));
    QTRY_COMPARE(m_scene->window().grabWindow().size(), QSize(400, 300));
    QTRY_VERIFY(qRed(m_scene->window().grabWindow().pixel(395, 290)) > 0);
    const QImage after = m_scene->window().grabWindow();
    // The grid line at x = 390 is there, and the corner glow moved with the corner.
    QVERIFY(qGreen(after.pixel(390, 200)) > qGreen(after.pixel(380, 200)));
    QVERIFY(std::abs(qRed(after.pixel(398, 1)) - qRed(before.pixel(318, 1))) <= 1);
    QVERIFY(qRed(after.pixel(398, 1)) > qRed(after.pixel(5, 295)) + 15);
    shoot(QStringLiteral("background-resized"));
}

void BackdropItemsTest::clicksGoThroughToWhatLiesBeneath()
{
    auto *field = find<AuthSideSignalField>("field");
    auto *background = find<DashboardBackground>("background");
    QCOMPARE(field->acceptedMouseButtons(), Qt::NoButton);
    QCOMPARE(background->acceptedMouseButtons(), Qt::NoButton);
    QVERIFY(!field->acceptHoverEvents());
    showAndWait();
    QTest::mouseClick(&m_scene->window(), Qt::LeftButton, {}, QPoint(40, 120));
    QTest::mouseClick(&m_scene->window(), Qt::LeftButton, {}, QPoint(300, 30));
    QCOMPARE(find<QQuickItem>("beneath")->property("clicks").toInt(), 2);
}

void BackdropItemsTest::backdropsStayOutOfTheAccessibilityTree()
{
    showAndWait();
    const QList<QObject *> exposed = QuickItems::accessibleObjects(m_scene->window());
    QVERIFY(exposed.contains(find<QQuickItem>("label")));
    for (QObject *object : exposed) {
        QVERIFY2(!qobject_cast<AuthSideSignalField *>(object) && !qobject_cast<DashboardBackground *>(object),
            object->metaObject()->className());
    }
}

QTEST_MAIN(BackdropItemsTest)
#include "BackdropItemsTest.moc"
