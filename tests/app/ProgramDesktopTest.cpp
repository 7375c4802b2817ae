// The program on the desktop the test services run (QUENLITH_TEST_DESKTOP: openbox with tint2's
// tray, Xfce with its panel's status tray, GNOME Shell on Wayland with the AppIndicator extension,
// KWin on Wayland with Plasma's panel and tray),
// as a user meets it there in the first minute: the tray icon stands out from its panel, the tray
// opens the control panel by the icon (one click; on GNOME the first item of the menu the shell
// shows for the click) and the next click closes it for good, a click on another window or on the
// desktop closes it, and a session's island sits in the work area. Real clicks (XTest; mutter's
// remote desktop input on GNOME, KWin's fake input on KWin), controls found through the
// accessibility tree, pixels from the screen (on the Wayland desktops, from the compositor).
//
// One file, though long: the desktops differ only in how a click and a picture reach them, and every
// check runs on each through the same program and the same drivers.

#include "AccessibilityDriver.h"
#include "DesktopInput.h"
#include "ProgramHarness.h"

#include "account/AuthKeychain.h"
#include "shell/panel/PanelPlacement.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <utility>

namespace {
using Match = AccessibilityDriver::Match;

int run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        return -1;
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The first area of _NET_WORKAREA: the screen without the panels' struts.
QRect workArea()
{
    QByteArray text;
    if (run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}, &text) != 0)
        return {};
    const QRegularExpressionMatch found
        = QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(QString::fromLatin1(text));
    if (!found.hasMatch())
        return {};
    return QRect(
        found.captured(1).toInt(), found.captured(2).toInt(), found.captured(3).toInt(), found.captured(4).toInt());
}

// The first item's middle in GNOME's menu of the item, below the upper edge of the menu's box,
// where its text cannot be told from what lies under it.
constexpr int firstMenuItemCentre = 24;

int lightness(QRgb pixel)
{
    return qGray(pixel);
}

// Whether two pictures of icons show the same icon: a bar that makes room for another icon may
// move its own ones by a fraction of a pixel, which changes their edges' pixels a little.
bool sameIcon(const QImage &a, const QImage &b)
{
    if (std::abs(a.width() - b.width()) > 1 || std::abs(a.height() - b.height()) > 1)
        return false;
    const int width = std::min(a.width(), b.width());
    const int height = std::min(a.height(), b.height());
    qint64 difference = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            difference += std::abs(lightness(a.pixel(x, y)) - lightness(b.pixel(x, y)));
    }
    return difference <= qint64(24) * width * height;
}

// The whole screen as KWin composes it (XWayland's root window shows none of Plasma's drawing):
// its screenshot interface writes the raw picture into a pipe and says how to read it.
QImage kwinScreen()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    QDBusInterface screenshots(QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
        QStringLiteral("org.kde.KWin.ScreenShot2"));
    const QDBusReply<QVariantMap> reply = screenshots.call(
        QStringLiteral("CaptureWorkspace"), QVariantMap(), QVariant::fromValue(QDBusUnixFileDescriptor(ends[1])));
    // Our copy of the writing end goes, so that the read ends with KWin's.
    ::close(ends[1]);
    QByteArray pixels;
    if (reply.isValid()) {
        char buffer[1 << 16];
        for (ssize_t got = 0; (got = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            pixels.append(buffer, got);
        }
    }
    ::close(ends[0]);
    if (!reply.isValid()) {
        qWarning("KWin took no screenshot: %s", qPrintable(reply.error().message()));
        return {};
    }
    const QVariantMap image = reply.value();
    const int width = image.value(QStringLiteral("width")).toInt();
    const int height = image.value(QStringLiteral("height")).toInt();
    const int stride = image.value(QStringLiteral("stride")).toInt();
    if (width <= 0 || height <= 0 || stride < 4 * width || pixels.size() < qsizetype(stride) * height) {
        qWarning("KWin's screenshot is %d x %d, %d bytes a row, in %lld bytes", width, height, stride,
            qlonglong(pixels.size()));
        return {};
    }
    return QImage(reinterpret_cast<const uchar *>(pixels.constData()), width, height, stride,
        QImage::Format(image.value(QStringLiteral("format")).toInt()))
        .copy();
}
} // namespace

class ProgramDesktopTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void theTrayIconStandsOutFromItsPanel();
    void oneClickOpensThePanelByTheIconAndASecondClosesIt();
    void aClickElsewhereClosesThePanel_data();
    void aClickElsewhereClosesThePanel();
    void aSecondStartOpensThePanelOverAnotherWindow();
    void aSessionsIslandSitsInTheWorkArea();

private:
    /** @brief What the screen shows: on the Wayland desktops through the compositor (XWayland's
     * root window shows none of the shell's own drawing), else from the X server. */
    [[nodiscard]] QImage screen() const;
    /** @brief Clicks @p at as a user would: through the compositor on the Wayland desktops, else
     * through XTest. */
    bool click(QPoint at, int button = 1);
    /** @brief Presses keys that the shell takes (X keysyms), on GNOME only. */
    bool shellKeys(const QString &keysyms);
    /** @brief One command to the compositor's input helper, answered while the doubles are served. */
    bool shellInput(const QString &command);
    /** @brief The input helper's next answer, once its whole line has come; empty if none comes
     * within @p milliseconds. */
    QByteArray shellAnswer(int milliseconds);
    /** @brief What the tray's end of the bar shows: each icon's place on the screen, how far it
     * stands out from the bar, and its pixels. */
    struct Shape {
        QRect rect;
        int contrast = 0;
        QImage pixels;
    };
    [[nodiscard]] QList<Shape> trayShapes() const;
    /** @brief The tray icon's place: of the icons the bar did not show before the program started,
     * the one shaped like the mark; where the screen cannot be seen (KWin without screenshots),
     * the item Plasma's tray shows for the program, as its accessibility tree places it. */
    [[nodiscard]] std::optional<QRect> trayIcon(int *contrast = nullptr);
    /** @brief The program's visible windows that name an owner (WM_TRANSIENT_FOR) or ask for the
     * user's attention, each as its geometry and what it sets. */
    [[nodiscard]] QStringList windowsWithOwnerOrAttention() const;
    /** @brief The control panel's window, while one shows. */
    [[nodiscard]] std::optional<QRect> panelWindow() const;
    bool waitForPanel(bool shown, int milliseconds = 10000);
    /** @brief Starts the program a second time with @p argument, as the desktop entry's actions
     * and shortcuts do; whether it handed its request to the running one. */
    bool secondStart(const QString &argument) const;
    /** @brief Starts @p program, another program's window under the work area's top left corner
     * (xmessage there, weston-terminal maximised). */
    void startOtherWindow(QProcess &other, const QString &program) const;
    bool openPanel();
    /** @brief Where GNOME shows its menu for a click on the icon: under the bar, about the icon. */
    [[nodiscard]] QRect menuArea() const;
    /** @brief The shell's menu of the item, while it shows: what differs from m_underIcon. */
    [[nodiscard]] std::optional<QRect> shellMenu() const;
    /** @brief The height of the first item's text in the shell's @p menu: its box's upper part can
     * look like the background under it (GNOME 48's grey over the dark top of its wallpaper). */
    [[nodiscard]] int firstMenuItemRow(const QRect &menu) const;
    /** @brief The shell's menu as soon as it shows (@p shown) or has gone (none), else as it is
     * after @p milliseconds. */
    [[nodiscard]] std::optional<QRect> waitForShellMenu(bool shown, int milliseconds);
    /** @brief Closes the menu the shell shows for a click on the icon that closed the panel
     * (Escape), where it shows. */
    bool dismissShellMenu();
    void shot(const QString &name);

    ProgramHarness m_harness;
    AccessibilityDriver m_user;
    std::unique_ptr<ProgramHarness::Launch> m_launch;
    QRect m_workArea;
    QRect m_screen;
    QString m_desktop;
    bool m_gnome = false;
    bool m_kwin = false;
    /** @brief False on KWin when it takes no screenshots: the test then finds the tray icon
     * through Plasma's accessibility tree (m_shellTree) and cannot look at its pixels. */
    bool m_pictures = true;
    AccessibilityDriver m_shellTree;
    /** @brief False on GNOME without the AppIndicator extension: no tray shows the icon, and the
     * panel opens from a second start (`quenlith --panel`, as a shortcut or the dash does). */
    bool m_tray = true;
    /** @brief The compositor's input helper on the Wayland desktops, for the whole run
     * (tests/tools/mutter-input, tests/tools/kwin-input). */
    QProcess m_shellInput;
    QTemporaryDir m_files;
    QRect m_icon;
    /** @brief The bar's icons before the program started (a desktop's own may look like the mark). */
    QList<QImage> m_iconsBefore;
    /** @brief On GNOME, the screen under the tray icon before the click that shows the shell's
     * menu of the item. */
    QImage m_underIcon;
    // Whether openPanel is going through GNOME's menu a second time.
    bool m_menuRetried = false;
};

void ProgramDesktopTest::initTestCase()
{
    if (!ProgramHarness::servicesAvailable())
        QSKIP("needs the test services (scripts/with-test-services.sh)");
    QVERIFY2(QGuiApplication::platformName() == u"xcb", "looks at the test X server");
    m_desktop = qEnvironmentVariable("QUENLITH_TEST_DESKTOP", QStringLiteral("openbox"));
    m_gnome = m_desktop == u"gnome";
    m_kwin = m_desktop == u"kwin";
    m_tray = !(m_gnome && qEnvironmentVariable("QUENLITH_TEST_GNOME_TRAY") == u"0");
    m_screen = QGuiApplication::primaryScreen()->geometry();
    m_workArea = workArea();
    QVERIFY2(m_workArea.isValid() && m_workArea != m_screen, "the desktop's panel reserves its strip");

    // What the input helper says of a call it had to try again goes into the test's output.
    m_shellInput.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (m_gnome) {
        m_shellInput.start(QStringLiteral(QUENLITH_MUTTER_INPUT),
            {QString::number(m_screen.width()), QString::number(m_screen.height())});
        QCOMPARE(shellAnswer(10000), "ok");
        // The shell's indicator of the input session takes its place in the bar first.
        QTest::qWait(1000);
    } else if (m_kwin) {
        m_shellInput.start(QStringLiteral(QUENLITH_KWIN_INPUT), {});
        QCOMPARE(shellAnswer(10000), "ok");
        // KWin 6 offers its screenshots only while it composites with OpenGL, which its virtual
        // output does only on a GPU's render node (/dev/dri/renderD*). Without them the test
        // finds the icon where Plasma's tray says it is, and clicks it there.
        m_pictures = !kwinScreen().isNull();
        if (!m_pictures) {
            qInfo("KWin takes no screenshots here: the tray icon is found through Plasma's accessibility tree");
            QVERIFY(m_shellTree.start(QStringLiteral(QUENLITH_ATSPI_DRIVER), QStringLiteral("plasmashell")));
        }
    }

    QString error;
    QVERIFY2(m_harness.start(QStringLiteral("desktop@example.org"), QStringLiteral("secret words"), &error),
        qPrintable(error));
    QVERIFY(m_user.start(QStringLiteral(QUENLITH_ATSPI_DRIVER)));
    for (const Shape &shape : trayShapes())
        m_iconsBefore << shape.pixels;
    m_launch = std::make_unique<ProgramHarness::Launch>();
    QVERIFY(m_harness.launch(*m_launch, ProgramHarness::program()));
    if (!m_tray) {
        ProgramHarness::serve(3000);
        QVERIFY2(!trayIcon(), "an icon of the program in the bar without a tray");
        return;
    }
    // The icon is shown once the program has chosen its tray, and in its colour a moment after.
    // Where it is, taken before the pointer is over it (hovered, a bar may draw a highlight around
    // it), once it has held its place (a bar may make room for it in steps).
    QDeadlineTimer deadline(15000);
    std::optional<QRect> icon;
    for (std::optional<QRect> last; !deadline.hasExpired(); last = icon) {
        icon = trayIcon();
        if (icon && icon == last)
            break;
        ProgramHarness::serve(200);
    }
    if (!icon)
        shot(QStringLiteral("no-tray-icon"));
    QVERIFY2(icon, "no tray icon on the panel");
    m_icon = *icon;
    qInfo("the tray icon at %d, %d, %d x %d", m_icon.x(), m_icon.y(), m_icon.width(), m_icon.height());
}

void ProgramDesktopTest::cleanupTestCase()
{
    if (m_launch && m_launch->program.state() != QProcess::NotRunning) {
        ::kill(pid_t(m_launch->program.processId()), SIGTERM);
        ProgramHarness::waitForEnd(m_launch->program, 15000);
    }
    AuthKeychain().remove();
    if (m_shellInput.state() != QProcess::NotRunning) {
        m_shellInput.closeWriteChannel();
        m_shellInput.waitForFinished(5000);
    }
}

QImage ProgramDesktopTest::screen() const
{
    if (m_kwin)
        return m_pictures ? kwinScreen() : QImage();
    if (!m_gnome)
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QString file = QDir(m_files.path()).filePath(QStringLiteral("screen.png"));
    if (run(QStringLiteral("gnome-screenshot"), {QStringLiteral("-p"), QStringLiteral("-f"), file}) != 0)
        return {};
    return QImage(file);
}

bool ProgramDesktopTest::click(QPoint at, int button)
{
    if (m_shellInput.state() == QProcess::NotRunning)
        return DesktopInput::press(at, button);
    return shellInput(QStringLiteral("click %1 %2 %3").arg(at.x()).arg(at.y()).arg(button));
}

bool ProgramDesktopTest::shellKeys(const QString &keysyms)
{
    return shellInput(QStringLiteral("key ") + keysyms);
}

bool ProgramDesktopTest::shellInput(const QString &command)
{
    m_shellInput.write((command + u'\n').toLatin1());
    // A call the compositor leaves unanswered times out after 5 s, and the helper tries once more.
    const QByteArray answer = shellAnswer(30000);
    if (answer != "ok")
        qWarning("mutter-input %s: %s", qPrintable(command), answer.isEmpty() ? "no answer" : answer.constData());
    return answer == "ok";
}

QByteArray ProgramDesktopTest::shellAnswer(int milliseconds)
{
    // A whole line: an unbuffered Python (PYTHONUNBUFFERED) writes the text and its line's end
    // apart, and a read between them would leave the end to be taken as the next answer.
    QDeadlineTimer deadline(milliseconds);
    while (!m_shellInput.canReadLine() && !deadline.hasExpired())
        ProgramHarness::serve(20);
    return m_shellInput.canReadLine() ? m_shellInput.readLine().trimmed() : QByteArray();
}

QList<ProgramDesktopTest::Shape> ProgramDesktopTest::trayShapes() const
{
    // The strip the desktop's bar reserves (at the bottom on openbox, Xfce and KWin, at the top on
    // GNOME), and in it the trays' end: the right third.
    const QRect strip = m_workArea.top() > m_screen.top()
        ? QRect(m_screen.left(), m_screen.top(), m_screen.width(), m_workArea.top() - m_screen.top())
        : QRect(m_screen.left(), m_workArea.bottom() + 1, m_screen.width(), m_screen.bottom() - m_workArea.bottom());
    if (strip.height() <= 0)
        return {};
    const QRect trayEnd(strip.right() - strip.width() / 3, strip.top(), strip.width() / 3, strip.height());
    const QImage image = screen().copy(trayEnd);
    if (image.isNull())
        return {};
    // The bar's own colour, at the third's left end; the icons on it, each a run of columns that
    // differ from it, apart from the next by a gap.
    const int background = lightness(image.pixel(2, image.height() / 2));
    QList<Shape> shapes;
    int emptyColumns = 1000;
    for (int x = 0; x < image.width(); ++x) {
        QRect column;
        int strongest = 0;
        for (int y = 0; y < image.height(); ++y) {
            const int difference = std::abs(lightness(image.pixel(x, y)) - background);
            if (difference < 60)
                continue;
            strongest = std::max(strongest, difference);
            column |= QRect(x, y, 1, 1);
        }
        if (column.isEmpty()) {
            ++emptyColumns;
            continue;
        }
        if (emptyColumns > 3 || shapes.isEmpty())
            shapes.append(Shape {});
        shapes.last().rect |= column;
        shapes.last().contrast = std::max(shapes.last().contrast, strongest);
        emptyColumns = 0;
    }
    for (Shape &shape : shapes) {
        shape.pixels = image.copy(shape.rect);
        shape.rect.translate(trayEnd.topLeft());
    }
    return shapes;
}

std::optional<QRect> ProgramDesktopTest::trayIcon(int *contrast)
{
    if (!m_pictures) {
        // The tray's item for the program: a button named and described by the item's title, in
        // the trays' end of the bar (the task manager's button for its window says more).
        const QRect strip(
            m_screen.left(), m_workArea.bottom() + 1, m_screen.width(), m_screen.bottom() - m_workArea.bottom());
        const QRect trayEnd(strip.right() - strip.width() / 3, strip.top(), strip.width() / 3, strip.height());
        for (const AccessibilityDriver::Control &item : m_shellTree.find(
                 QStringLiteral("push button"), QStringLiteral("Quenlith"), AccessibilityDriver::Match::exact, 0)) {
            if (item.description == u"Quenlith" && trayEnd.contains(item.rect.center()))
                return item.rect;
        }
        return std::nullopt;
    }
    // The mark: an almond wider than high (22 x 15), where the shells' own icons are mostly square.
    std::optional<Shape> mark;
    for (const Shape &shape : trayShapes()) {
        const QRect &r = shape.rect;
        const double ratio = double(r.width()) / r.height();
        if (r.width() < 8 || r.width() > 40 || r.height() < 6 || r.height() > 40 || ratio < 1.25 || ratio > 2.2)
            continue;
        if (std::any_of(m_iconsBefore.begin(), m_iconsBefore.end(),
                [&shape](const QImage &before) { return sameIcon(before, shape.pixels); }))
            continue;
        if (!mark
            || std::abs(ratio - 22.0 / 15) < std::abs(double(mark->rect.width()) / mark->rect.height() - 22.0 / 15))
            mark = shape;
    }
    if (!mark)
        return std::nullopt;
    if (contrast)
        *contrast = mark->contrast;
    return mark->rect;
}

QStringList ProgramDesktopTest::windowsWithOwnerOrAttention() const
{
    QStringList found;
    for (const auto &[id, rect] : ProgramHarness::visibleWindows(m_launch->program)) {
        QByteArray properties;
        run(QStringLiteral("xprop"),
            {QStringLiteral("-id"), QString::fromLatin1(id), QStringLiteral("WM_TRANSIENT_FOR"),
                QStringLiteral("_NET_WM_STATE")},
            &properties);
        const bool owner = properties.contains("WM_TRANSIENT_FOR(WINDOW)");
        const bool attention = properties.contains("_NET_WM_STATE_DEMANDS_ATTENTION");
        if (owner || attention)
            found << QStringLiteral("%1x%2 at %3,%4:%5%6")
                         .arg(rect.width())
                         .arg(rect.height())
                         .arg(rect.x())
                         .arg(rect.y())
                         .arg(owner ? QStringLiteral(" WM_TRANSIENT_FOR") : QString())
                         .arg(attention ? QStringLiteral(" demands attention") : QString());
    }
    return found;
}

std::optional<QRect> ProgramDesktopTest::panelWindow() const
{
    for (const auto &[id, rect] : ProgramHarness::visibleWindows(m_launch->program)) {
        if (rect.size() == PanelPlacement::panelSize)
            return rect;
    }
    return std::nullopt;
}

bool ProgramDesktopTest::waitForPanel(bool shown, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (panelWindow().has_value() != shown && !deadline.hasExpired())
        ProgramHarness::serve(100);
    return panelWindow().has_value() == shown;
}

void ProgramDesktopTest::startOtherWindow(QProcess &other, const QString &program) const
{
    if (program == u"xmessage")
        other.start(program,
            {QStringLiteral("-geometry"),
                QStringLiteral("240x80+%1+%2").arg(m_workArea.left() + 20).arg(m_workArea.top() + 20),
                QStringLiteral("another program")});
    else
        // Maximised: the shells place a new window where they like (GNOME 48 in the middle, over
        // the program's own window), and a click meant for it must not land on the desktop.
        other.start(program, {QStringLiteral("--maximized")});
}

bool ProgramDesktopTest::secondStart(const QString &argument) const
{
    QProcess second;
    second.setProcessEnvironment(m_launch->env);
    second.start(ProgramHarness::program(), {argument});
    const bool ok = ProgramHarness::waitForEnd(second, 15000) && second.exitStatus() == QProcess::NormalExit
        && second.exitCode() == 0;
    if (!ok && m_launch->program.state() == QProcess::NotRunning)
        qWarning("the program had ended (exit code %d)", m_launch->program.exitCode());
    return ok;
}

bool ProgramDesktopTest::openPanel()
{
    if (panelWindow())
        return true;
    if (!m_tray)
        return secondStart(QStringLiteral("--panel")) && waitForPanel(true);
    // The screen without the menu, as it is now (a session dims it, other windows open).
    if (m_gnome)
        m_underIcon = screen().copy(menuArea());
    if (!click(m_icon.center()))
        return false;
    // GNOME's extension shows the item's menu for the click, the panel first in it. Keys pressed
    // blind would reach the menu before it shows, or another item: the user clicks the first item
    // of the menu once it is there.
    if (m_gnome) {
        std::optional<QRect> menu = waitForShellMenu(true, 5000);
        // A window that maps just then takes the focus, which closes the menu as it opens: the
        // user clicks again.
        if (!menu && click(m_icon.center()))
            menu = waitForShellMenu(true, 5000);
        if (!menu) {
            qWarning("the shell showed no menu for two clicks on the icon");
            shot(QStringLiteral("no-menu"));
            return false;
        }
        if (!click(QPoint(menu->center().x(), firstMenuItemRow(*menu))))
            return false;
    }
    if (waitForPanel(true))
        return true;
    qWarning("no panel after the click");
    shot(QStringLiteral("no-panel"));
    // On two busy cores GNOME's menu has now and then taken the item's click and shown no panel,
    // over a window that had just opened: the user goes through the menu once more.
    if (m_gnome && !m_menuRetried) {
        m_menuRetried = true;
        const bool opened = dismissShellMenu() && openPanel();
        m_menuRetried = false;
        return opened;
    }
    return false;
}

bool ProgramDesktopTest::dismissShellMenu()
{
    // The shell may also leave the menu out: the panel's window going away ends the shell's hold
    // of the pointer for it.
    const std::optional<QRect> shown = waitForShellMenu(true, 1500);
    if (!shown)
        return true;
    const QImage before = screen().copy(*shown);
    // On a busy machine the key may come before the menu holds the keyboard: the user presses it
    // again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!shellKeys(QStringLiteral("0xff1b")))
            return false;
        if (!waitForShellMenu(false, 3000))
            return true;
    }
    // What three Escapes left exactly as it was is no menu, which closes for the key, but a change
    // under the icon since the picture the search compares with (a window that closed there).
    const std::optional<QRect> still = shellMenu();
    if (still == shown && screen().copy(*shown) == before) {
        qWarning("a still difference under the icon, no menu: the search compares with the screen as it is now");
        m_underIcon = screen().copy(menuArea());
        return true;
    }
    qWarning("the shell's menu stayed after Escape, three times");
    shot(QStringLiteral("menu-stayed"));
    return false;
}

QRect ProgramDesktopTest::menuArea() const
{
    return QRect(m_icon.center().x() - 250, m_workArea.top(), 500, 400) & m_screen;
}

std::optional<QRect> ProgramDesktopTest::shellMenu() const
{
    const QImage now = screen().copy(menuArea());
    if (now.isNull() || now.size() != m_underIcon.size())
        return std::nullopt;
    QRect changed;
    for (int y = 0; y < now.height(); ++y) {
        for (int x = 0; x < now.width(); ++x) {
            // In colour: the menu's grey is about as light as the shell's blue background.
            const QRgb a = now.pixel(x, y);
            const QRgb b = m_underIcon.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 110)
                changed |= QRect(x, y, 1, 1);
        }
    }
    // A menu of six items, not a tooltip or the pointer.
    if (changed.width() < 100 || changed.height() < 120)
        return std::nullopt;
    return changed.translated(menuArea().topLeft());
}

int ProgramDesktopTest::firstMenuItemRow(const QRect &menu) const
{
    // The topmost run of rows with light text that was not there before, as wide as a word (the
    // pointer, also light, is narrower).
    const QRect area = menuArea();
    const QImage now = screen().copy(area);
    if (now.isNull() || now.size() != m_underIcon.size())
        return menu.top() + firstMenuItemCentre;
    const QRect columns = menu.translated(-area.topLeft()) & now.rect();
    int first = -1;
    int last = -1;
    for (int y = 0; y < now.height(); ++y) {
        int left = columns.right();
        int right = columns.left();
        for (int x = columns.left(); x <= columns.right(); ++x) {
            const QRgb a = now.pixel(x, y);
            const QRgb b = m_underIcon.pixel(x, y);
            const int change
                = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            if (lightness(a) > 190 && change > 110) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        const bool text = right - left >= 40;
        if (text && first < 0)
            first = y;
        if (text)
            last = y;
        else if (first >= 0)
            break;
    }
    return first < 0 ? menu.top() + firstMenuItemCentre : area.top() + (first + last) / 2;
}

std::optional<QRect> ProgramDesktopTest::waitForShellMenu(bool shown, int milliseconds)
{
    // A menu that is opening slides into its place (GNOME 48): found, it is where it stays once
    // two looks in a row find it there.
    QDeadlineTimer deadline(milliseconds);
    std::optional<QRect> last;
    for (;;) {
        std::optional<QRect> menu = shellMenu();
        if (menu.has_value() == shown && (!shown || menu == last))
            return menu;
        if (deadline.hasExpired())
            return menu;
        last = menu;
        ProgramHarness::serve(100);
    }
}

void ProgramDesktopTest::shot(const QString &name)
{
    const QString folder = qEnvironmentVariable("QUENLITH_TEST_SHOTS");
    if (folder.isEmpty())
        return;
    ProgramHarness::serve(400);
    screen().save(QDir(folder).filePath(QStringLiteral("desktop-%1-%2.png").arg(m_desktop, name)));
}

void ProgramDesktopTest::theTrayIconStandsOutFromItsPanel()
{
    if (!m_tray)
        QSKIP("no tray on this desktop");
    if (!m_pictures)
        QSKIP("KWin takes no screenshots here (it composites without OpenGL, having no GPU render node)");
    int contrast = 0;
    const std::optional<QRect> icon = trayIcon(&contrast);
    QVERIFY(icon);
    // Black on the dark panel would differ by a few steps at most; the mark stands out by half the
    // scale at least.
    QVERIFY2(contrast >= 128, qPrintable(QStringLiteral("the mark differs from its panel by %1").arg(contrast)));
    QVERIFY2(icon->width() >= 12, qPrintable(QStringLiteral("a mark %1 px wide").arg(icon->width())));
    shot(QStringLiteral("tray"));
}

void ProgramDesktopTest::oneClickOpensThePanelByTheIconAndASecondClosesIt()
{
    if (!m_tray)
        QSKIP("no tray on this desktop: the panel opens from a second start");
    const std::optional<QRect> icon = m_icon;
    QVERIFY(!panelWindow());
    QVERIFY2(openPanel(), "one click on the tray icon opened no panel");
    const QRect panel = *panelWindow();
    // Over the icon, in the work area, its edge at the bar's strip.
    QVERIFY2(panel.left() <= icon->center().x() && icon->center().x() <= panel.right(),
        qPrintable(
            QStringLiteral("panel x %1..%2, icon at %3").arg(panel.left()).arg(panel.right()).arg(icon->center().x())));
    QVERIFY2(m_workArea.contains(panel), qPrintable(QStringLiteral("panel at %1, %2").arg(panel.x()).arg(panel.y())));
    if (m_workArea.top() > m_screen.top()) {
        QVERIFY2(panel.top() <= m_workArea.top() + 2 * PanelPlacement::iconGap,
            qPrintable(QStringLiteral("panel's upper edge at %1, the work area's at %2")
                           .arg(panel.top())
                           .arg(m_workArea.top())));
    } else {
        QVERIFY2(panel.bottom() >= m_workArea.bottom() - 2 * PanelPlacement::iconGap,
            qPrintable(QStringLiteral("panel's lower edge at %1, the work area's at %2")
                           .arg(panel.bottom())
                           .arg(m_workArea.bottom())));
    }
    // The panel and its shadow float on their own: they name no owner, and ask for nothing.
    QVERIFY2(windowsWithOwnerOrAttention().isEmpty(), qPrintable(windowsWithOwnerOrAttention().join(u", ")));
    shot(QStringLiteral("panel"));

    // The second click closes it, and nothing opens it again behind the user's back (on GNOME the
    // shell's menu takes the focus from it; Escape closes the menu).
    QVERIFY(click(icon->center()));
    QVERIFY2(waitForPanel(false, 5000), "a second click on the tray icon left the panel open");
    if (m_gnome)
        QVERIFY(dismissShellMenu());
    ProgramHarness::serve(1500);
    QVERIFY2(!panelWindow(), "the panel opened again after the click that closed it");

    // And the tray opens it again.
    QVERIFY2(openPanel(), "the tray did not open the panel again");
    QVERIFY(click(icon->center()));
    QVERIFY(waitForPanel(false, 5000));
    if (m_gnome)
        QVERIFY(dismissShellMenu());
    ProgramHarness::serve(1000);
}

void ProgramDesktopTest::aClickElsewhereClosesThePanel_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("another program's X window") << QStringLiteral("xmessage");
    QTest::newRow("a native Wayland window") << QStringLiteral("weston-terminal");
    QTest::newRow("the desktop") << QString();
}

void ProgramDesktopTest::aClickElsewhereClosesThePanel()
{
    QFETCH(QString, where);
    if (where == u"weston-terminal" && !m_gnome && !m_kwin)
        QSKIP("a Wayland desktop's own windows");
    if (where.isEmpty() && m_gnome)
        QSKIP("GNOME's background takes no focus, and XWayland shows an X client no click on it");
    QProcess other;
    QPoint at(m_workArea.left() + 60, m_workArea.top() + 60);
    if (!where.isEmpty()) {
        startOtherWindow(other, where);
    } else {
        // The desktop, far from the program's windows: the middle of the work area's left half is
        // where no window was put.
        at = QPoint(m_workArea.left() + 40, m_workArea.center().y() + 200);
    }
    if (!where.isEmpty()) {
        QVERIFY(other.waitForStarted(5000));
        ProgramHarness::serve(1500);
    }
    QVERIFY(openPanel());
    QVERIFY(click(at));
    const bool closed = waitForPanel(false, 5000);
    if (!closed)
        shot(QStringLiteral("stayed-open"));
    if (!where.isEmpty()) {
        other.kill();
        other.waitForFinished(5000);
    }
    QVERIFY2(closed, "the panel stayed open after a click elsewhere");
    // A click on the icon just after would count as the one whose press closed the panel.
    ProgramHarness::serve(1000);
}

void ProgramDesktopTest::aSecondStartOpensThePanelOverAnotherWindow()
{
    // The way in without a tray: `quenlith --panel` from a shortcut or the desktop entry's action,
    // while another program's window has the focus (a native one on a Wayland desktop). A window
    // manager that prevents focus stealing must not take the panel back at once.
    QProcess other;
    startOtherWindow(other, (m_gnome || m_kwin) ? QStringLiteral("weston-terminal") : QStringLiteral("xmessage"));
    QVERIFY(other.waitForStarted(5000));
    ProgramHarness::serve(1500);
    QVERIFY(!panelWindow());
    QVERIFY2(secondStart(QStringLiteral("--panel")), "quenlith --panel did not hand its request over");
    const bool opened = waitForPanel(true);
    ProgramHarness::serve(1500);
    const std::optional<QRect> panel = panelWindow();
    if (panel)
        shot(QStringLiteral("panel-second-start"));
    const bool closed = panel && secondStart(QStringLiteral("--panel")) && waitForPanel(false, 5000);
    other.kill();
    other.waitForFinished(5000);
    QVERIFY2(opened, "quenlith --panel opened no panel");
    QVERIFY2(panel, "the panel that quenlith --panel opened closed at once");
    QVERIFY2(
        m_workArea.contains(*panel), qPrintable(QStringLiteral("panel at %1, %2").arg(panel->x()).arg(panel->y())));
    QVERIFY2(closed, "a second quenlith --panel left the panel open");
    ProgramHarness::serve(1000);
}

void ProgramDesktopTest::aSessionsIslandSitsInTheWorkArea()
{
    QVERIFY(openPanel());
    const int connections = m_harness.service().connectionCount();
    QVERIFY2(m_user.press(QStringLiteral("page tab"), QStringLiteral("МИК")), qPrintable(m_user.lastError()));
    QVERIFY2(
        m_user.press(QStringLiteral("push button"), QStringLiteral("[ ▶ СТАРТ ]")), qPrintable(m_user.lastError()));
    QVERIFY(m_harness.service().waitForConnections(connections + 1, 15000));
    const QList<AccessibilityDriver::Control> stops
        = m_user.find(QStringLiteral("push button"), QStringLiteral("Остановить перевод"));
    QCOMPARE(stops.size(), 1);
    QVERIFY2(m_workArea.contains(stops.first().rect),
        qPrintable(QStringLiteral("the island's stop chip at %1, %2")
                       .arg(stops.first().rect.x())
                       .arg(stops.first().rect.y())));
    // At the bottom of the work area, above the panel strip.
    QVERIFY2(stops.first().rect.bottom() > m_workArea.bottom() - 200,
        qPrintable(QStringLiteral("the island's stop chip at y %1").arg(stops.first().rect.y())));
    QVERIFY2(windowsWithOwnerOrAttention().isEmpty(), qPrintable(windowsWithOwnerOrAttention().join(u", ")));
    shot(QStringLiteral("island"));

    // The tray stays within reach during the session: the icon closes the panel and opens it again
    // (on GNOME no window of the program lies over the shell's top bar, which the dimming would).
    if (m_tray) {
        QVERIFY(click(m_icon.center()));
        QVERIFY2(waitForPanel(false, 5000), "a click on the tray icon during a session left the panel open");
        if (m_gnome)
            QVERIFY(dismissShellMenu());
        ProgramHarness::serve(1000);
        QVERIFY2(openPanel(), "the tray icon did not open the panel during a session");
    }
    if (m_gnome) {
        for (const auto &[id, rect] : ProgramHarness::visibleWindows(m_launch->program))
            QVERIFY2(!rect.contains(m_screen.topLeft()),
                qPrintable(QStringLiteral("a window of the program at %1, %2, %3 x %4")
                               .arg(rect.x())
                               .arg(rect.y())
                               .arg(rect.width())
                               .arg(rect.height())));
    }

    // The dimming lies over the whole screen (not on GNOME) and takes no clicks: one on another
    // program's window (a native one on a Wayland desktop) reaches it, and so closes the panel.
    QVERIFY(panelWindow());
    QProcess other;
    startOtherWindow(other, (m_gnome || m_kwin) ? QStringLiteral("weston-terminal") : QStringLiteral("xmessage"));
    QVERIFY(other.waitForStarted(5000));
    ProgramHarness::serve(1500);
    // The new window took the focus, which closed the panel: the user opens it again, over that
    // window (on GNOME the panel opens once the shell's menu has given the focus back to it).
    if (!panelWindow())
        QVERIFY(openPanel());
    QVERIFY(click(QPoint(m_workArea.left() + 60, m_workArea.top() + 60)));
    const bool passed = waitForPanel(false, 5000);
    other.kill();
    other.waitForFinished(5000);
    QVERIFY2(passed, "a click on another program's window did not pass the dimming");
    ProgramHarness::serve(1000);

    QVERIFY2(m_user.press(QStringLiteral("push button"), QStringLiteral("Остановить перевод")),
        qPrintable(m_user.lastError()));
    QVERIFY(m_harness.service().waitForClosed(-1, 10000));
    QVERIFY2(m_user.gone(QStringLiteral("push button"), QStringLiteral("Остановить перевод")),
        qPrintable(m_user.lastError()));
}

QTEST_MAIN(ProgramDesktopTest)
#include "ProgramDesktopTest.moc"
