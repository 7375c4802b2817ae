// The island: the session time's format and ticking, the volume chip's symbol, texts and popover
// dismissal, the waveform's history and bars, and the view on the real model over its doubles:
// every chip's action, its accessible texts, and the timers that run only while it is shown.
//
// One file, though long: the island's parts are checked inside the one view they make up.

#include "ModelFixture.h"
#include "engine/AudioMeterState.h"
#include "engine/AudioOutputSettings.h"
#include "shell/overlay/IslandModel.h"
#include "shell/overlay/IslandTooltip.h"
#include "shell/overlay/SessionTimerView.h"
#include "shell/overlay/VolumeHoverControl.h"
#include "shell/overlay/WaveformView.h"
#include "theme/OutsideText.h"
#include "theme/QuickItems.h"
#include "theme/Theme.h"

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

using QuickItems::descendants;

} // namespace

class IslandViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void formatted_data();
    void formatted();
    void sessionTimeTicksOnlyWhileShown();

    void speakerIcon_data();
    void speakerIcon();
    void popoverDismissal();

    void waveformHistory();
    void waveformBars_data();
    void waveformBars();
    void waveformDrawing();

    void viewTexts();
    void viewFollowsTheSession();
    void transcriptIsDrawnAsItCame_data();
    void transcriptIsDrawnAsItCame();
    void transcriptKeepsTheNewestLine_data();
    void transcriptKeepsTheNewestLine();
    void opaqueWithoutCompositing();
    void chipsWriteTheModel();
    void sourceChipFollowsTheSource();
    void stopChipEndsTheSession();
    void collapseShowsOnlyTheButton();
    void timersRunOnlyWhileShown();
    void volumePopoverOpensFromTheChip();
    void cardHugsItsRows();
    void tooltipPlacement_data();
    void tooltipPlacement();
    void tooltipShowsOnceThePointerRests();

private:
    void open(bool compositing = true);
    [[nodiscard]] QQuickItem *item(const QString &objectName) const;
    void click(const QString &objectName);
    [[nodiscard]] QAccessibleInterface *accessible(const QString &objectName) const;
    void shoot(const QString &name, QWindow *window = nullptr);

    std::unique_ptr<ModelFixture> m_fixture;
    std::unique_ptr<IslandModel> m_island;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem *m_root = nullptr;
    OutsideText::AddressTrap m_trap;
};

void IslandViewTest::init()
{
    m_fixture = std::make_unique<ModelFixture>();
    m_fixture->make();
    m_island = std::make_unique<IslandModel>(*m_fixture->model, m_fixture->clock, m_fixture->scheduler);
}

void IslandViewTest::cleanup()
{
    m_window.reset();
    m_root = nullptr;
    m_engine.reset();
    m_island.reset();
    m_fixture.reset();
}

void IslandViewTest::formatted_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << 0.0 << "00:00";
    QTest::newRow("fraction dropped") << 0.99 << "00:00";
    QTest::newRow("negative") << -5.0 << "00:00";
    QTest::newRow("minutes and seconds") << 425.7 << "07:05";
    QTest::newRow("last below an hour") << 3599.9 << "59:59";
    QTest::newRow("one hour") << 3600.0 << "1:00:00";
    QTest::newRow("hours, minutes, seconds") << 37230.0 << "10:20:30";
}

void IslandViewTest::formatted()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(SessionTimerView::formatted(seconds), text);
}

// The open segment is added at every tick, so the time moves between model updates; hidden, the
// timer schedules nothing.
void IslandViewTest::sessionTimeTicksOnlyWhileShown()
{
    SessionTimerView *timer = m_island->timer();
    m_fixture->startConnected();
    QVERIFY(m_fixture->model->activeUsageSegmentStartedAt().isValid());
    QCOMPARE(timer->text(), QStringLiteral("00:00"));

    m_fixture->scheduler.advance(5s);
    QCOMPARE(timer->text(), QStringLiteral("00:00"));

    m_island->setShown(true);
    QCOMPARE(timer->text(), QStringLiteral("00:05"));
    m_fixture->scheduler.advance(1s);
    QCOMPARE(timer->text(), QStringLiteral("00:06"));
    m_fixture->scheduler.advance(3594s);
    QCOMPARE(timer->text(), QStringLiteral("1:00:00"));

    m_island->setShown(false);
    m_fixture->scheduler.advance(10s);
    QCOMPARE(timer->text(), QStringLiteral("1:00:00"));

    // Stopping closes the segment: its time moves into the model's total at once.
    m_fixture->model->toggle();
    m_fixture->runMain();
    QVERIFY(!m_fixture->model->activeUsageSegmentStartedAt().isValid());
    QCOMPARE(timer->text(), SessionTimerView::formatted(m_fixture->model->currentSessionActiveSeconds()));
}

void IslandViewTest::speakerIcon_data()
{
    QTest::addColumn<float>("volume");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("value");
    QTest::newRow("silent") << 0.0F << "speaker.slash.fill"
                            << "0%"
                            << "0 процентов";
    QTest::newRow("barely") << 0.004F << "speaker.wave.1.fill"
                            << "0%"
                            << "0 процентов";
    QTest::newRow("unity gain") << 0.2F << "speaker.wave.1.fill"
                                << "20%"
                                << "20 процентов";
    QTest::newRow("rounds half up") << 0.335F << "speaker.wave.1.fill"
                                    << "34%"
                                    << "34 процентов";
    QTest::newRow("second step") << 0.34F << "speaker.wave.2.fill"
                                 << "34%"
                                 << "34 процентов";
    QTest::newRow("middle") << 0.5F << "speaker.wave.2.fill"
                            << "50%"
                            << "50 процентов";
    QTest::newRow("third step") << 0.67F << "speaker.wave.3.fill"
                                << "67%"
                                << "67 процентов";
    QTest::newRow("full") << 1.0F << "speaker.wave.3.fill"
                          << "100%"
                          << "100 процентов";
}

void IslandViewTest::speakerIcon()
{
    QFETCH(float, volume);
    QFETCH(QString, icon);
    QFETCH(QString, percent);
    QFETCH(QString, value);
    VolumeHoverControl *control = m_island->volume();
    m_fixture->model->outputSettings()->setVolume(volume);
    QCOMPARE(control->speakerIcon(), icon);
    QCOMPARE(control->percentText(), percent);
    QCOMPARE(control->accessibleValue(), value);
    QCOMPARE(control->isAudible(), volume > 0);
}

// Leaving closes 0.28 s later; entering the popover (or the chip again) in between keeps it open.
void IslandViewTest::popoverDismissal()
{
    VolumeHoverControl *control = m_island->volume();
    QSignalSpy presented(control, &VolumeHoverControl::isPresentedChanged);

    control->pointerEntered();
    QVERIFY(control->isPresented());
    control->pointerLeft();
    m_fixture->scheduler.advance(279ms);
    QVERIFY(control->isPresented());
    m_fixture->scheduler.advance(1ms);
    QVERIFY(!control->isPresented());
    QCOMPARE(presented.count(), 2);

    // From the chip into the popover: the chip's pending close is cancelled.
    control->pointerEntered();
    control->pointerLeft();
    m_fixture->scheduler.advance(200ms);
    control->pointerEntered();
    m_fixture->scheduler.advance(1s);
    QVERIFY(control->isPresented());

    // Leaving twice: the second leave restarts the 0.28 s.
    control->pointerLeft();
    m_fixture->scheduler.advance(200ms);
    control->pointerLeft();
    m_fixture->scheduler.advance(200ms);
    QVERIFY(control->isPresented());
    m_fixture->scheduler.advance(80ms);
    QVERIFY(!control->isPresented());

    control->toggle();
    QVERIFY(control->isPresented());
    control->toggle();
    QVERIFY(!control->isPresented());
}

void IslandViewTest::waveformHistory()
{
    WaveformView waveform;
    AudioMeterState meter;
    waveform.setMeter(&meter);
    QCOMPARE(waveform.history(), std::vector<float>(38, 0.0F));

    double factor = 1.15;
    int draws = 0;
    waveform.setJitter([&] {
        ++draws;
        return factor;
    });

    // Quiet levels are taken as they are, without drawing a factor.
    meter.setInput(0.02F);
    meter.setOutput(0.01F);
    waveform.tick();
    QCOMPARE(waveform.history().back(), 0.02F);
    QCOMPARE(draws, 0);

    // The louder of the two meters, jittered.
    meter.setInput(0.1F);
    meter.setOutput(0.5F);
    waveform.tick();
    QCOMPARE(waveform.history().back(), 0.5F * 1.15F);
    factor = 0.85;
    waveform.tick();
    QCOMPARE(waveform.history().back(), 0.5F * 0.85F);
    QCOMPARE(draws, 2);

    // Capped at 1 after the jitter.
    factor = 1.15;
    meter.setOutput(0.95F);
    waveform.tick();
    QCOMPARE(waveform.history().back(), 1.0F);

    // Always 38, oldest first: the first tick's value has moved three places to the left.
    const std::vector<float> &history = waveform.history();
    QCOMPARE(history.size(), std::size_t(38));
    QCOMPARE(history[34], 0.02F);
    QCOMPARE(history[33], 0.0F);
    for (int i = 0; i < 40; ++i)
        waveform.tick();
    QCOMPARE(waveform.history().size(), std::size_t(38));
    QCOMPARE(waveform.history().front(), 1.0F);

    // The real factor stays within 15 % either way.
    waveform.setJitter({});
    meter.setOutput(0.5F);
    for (int i = 0; i < 200; ++i) {
        waveform.tick();
        const float value = waveform.history().back();
        QVERIFY2(value >= 0.5F * 0.85F - 1e-6F && value <= 0.5F * 1.15F + 1e-6F, qPrintable(QString::number(value)));
    }
}

void IslandViewTest::waveformBars_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<float>("value");
    QTest::addColumn<QRectF>("bar");
    QTest::addColumn<double>("opacity");
    // A 380-wide canvas: slots of 10, bars 4.5 wide.
    QTest::newRow("silent, first") << 0 << QSizeF(380, 28) << 0.0F << QRectF(2.75, 13, 4.5, 2) << 0.25;
    QTest::newRow("quiet, flat") << 5 << QSizeF(380, 28) << 0.02F << QRectF(52.75, 13, 4.5, 2) << 0.265;
    QTest::newRow("half") << 37 << QSizeF(380, 28) << 0.5F << QRectF(372.75, 7, 4.5, 14) << 0.625;
    QTest::newRow("full") << 10 << QSizeF(380, 28) << 1.0F << QRectF(102.75, 0, 4.5, 28) << 1.0;
    // Narrow: the bar keeps its minimum width of 1.5 and is centred in its slot of 2.
    QTest::newRow("narrow") << 1 << QSizeF(76, 28) << 0.25F << QRectF(2.25, 10.5, 1.5, 7) << 0.4375;
}

void IslandViewTest::waveformBars()
{
    QFETCH(int, index);
    QFETCH(QSizeF, size);
    QFETCH(float, value);
    QFETCH(QRectF, bar);
    QFETCH(double, opacity);
    const QRectF actual = WaveformView::barRect(index, size, value);
    QVERIFY2(qFuzzyCompare(actual.x(), bar.x()) && qFuzzyCompare(actual.y() + 1, bar.y() + 1)
            && qFuzzyCompare(actual.width(), bar.width()) && qFuzzyCompare(actual.height(), bar.height()),
        qPrintable(
            QStringLiteral("%1,%2 %3x%4").arg(actual.x()).arg(actual.y()).arg(actual.width()).arg(actual.height())));
    QVERIFY(qAbs(WaveformView::barOpacity(value) - opacity) < 1e-6);
}

// One bar per entry, white at the entry's opacity, nothing drawn between the bars.
void IslandViewTest::waveformDrawing()
{
    std::vector<float> history(38, 0.0F);
    history[37] = 1.0F;
    QImage image(380, 28, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        WaveformView::draw(painter, image.size(), history);
    }
    // A silent bar: 2 high, centred, white at 0.25.
    const QColor silent = image.pixelColor(5, 14);
    QCOMPARE(silent.alpha(), qRound(0.25 * 255));
    QCOMPARE(image.pixelColor(5, 10).alpha(), 0);
    QCOMPARE(image.pixelColor(9, 14).alpha(), 0);
    // The loudest bar: the full height, opaque white.
    QCOMPARE(image.pixelColor(375, 2), QColor(Qt::white));
    QCOMPARE(image.pixelColor(375, 25), QColor(Qt::white));
}

void IslandViewTest::open(bool compositing)
{
    m_engine = std::make_unique<QQmlEngine>();
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(520, 124);
    m_window->setColor(Qt::transparent);
    QQmlComponent component(
        m_engine.get(), QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quenlith/Shell/IslandView.qml")));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    QObject *object = component.createWithInitialProperties({{QStringLiteral("state"),
                                                                 QVariant::fromValue(m_fixture->model.get())},
        {QStringLiteral("model"), QVariant::fromValue(m_island.get())}, {QStringLiteral("compositing"), compositing}});
    QVERIFY2(object, qPrintable(component.errorString()));
    m_root = qobject_cast<QQuickItem *>(object);
    m_root->setParentItem(m_window->contentItem());
    m_root->setParent(m_window.get());
    m_root->setSize(QSizeF(520, 124));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

QQuickItem *IslandViewTest::item(const QString &objectName) const
{
    return QuickItems::find(*m_window, objectName);
}

void IslandViewTest::click(const QString &objectName)
{
    QQuickItem *target = item(objectName);
    QVERIFY2(target, qPrintable(objectName));
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
}

QAccessibleInterface *IslandViewTest::accessible(const QString &objectName) const
{
    QQuickItem *target = item(objectName);
    return target ? QAccessible::queryAccessibleInterface(target) : nullptr;
}

void IslandViewTest::shoot(const QString &name, QWindow *window)
{
    // Pictures to look at beside the layout, only when asked for (QUENLITH_TEST_SHOTS=folder).
    const QString folder = qEnvironmentVariable("QUENLITH_TEST_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    auto *target = window ? qobject_cast<QQuickWindow *>(window) : m_window.get();
    target->grabWindow().save(folder + QStringLiteral("/island-") + name + QStringLiteral(".png"));
}

// Every control's role, name, description and tooltip exactly, and the transcript line. A chip
// with a value describes itself by it (the one text besides the name that AT-SPI carries); the
// others by their tooltip.
void IslandViewTest::viewTexts()
{
    m_fixture->model->setDimmingEnabled(true);
    m_fixture->model->outputSettings()->setVolume(0.2F);
    open();
    shoot(QStringLiteral("expanded"));

    struct Expected {
        const char *item;
        const char *name;
        const char *description;
        const char *tooltip;
    };
    const Expected expected[] = {
        {"dimmingChip", "Затемнение экрана", "Включено", "Выключить затемнение"},
        {"sourceChip", "Оригинальный звук приложения", "Включен", "Слышать только перевод"},
        {"volumeChip", "Громкость перевода", "20 процентов", "Громкость перевода"},
        {"stopChip", "Остановить перевод", "Остановить перевод", "Остановить перевод"},
        {"collapseButton", "Скрыть панель", "Скрыть панель перевода", "Скрыть панель перевода"},
    };
    for (const Expected &row : expected) {
        QAccessibleInterface *control = accessible(QLatin1String(row.item));
        QVERIFY2(control, row.item);
        QCOMPARE(control->role(), QAccessible::Button);
        QCOMPARE(control->text(QAccessible::Name), QString::fromUtf8(row.name));
        QCOMPARE(control->text(QAccessible::Description), QString::fromUtf8(row.description));
        QCOMPARE(item(QLatin1String(row.item))->property("tooltip").toString(), QString::fromUtf8(row.tooltip));
    }
    // The on/off chips also say so in their checked state: dimming on, the original sound on.
    QVERIFY(accessible(QStringLiteral("dimmingChip"))->state().checkable);
    QVERIFY(accessible(QStringLiteral("dimmingChip"))->state().checked);
    QVERIFY(accessible(QStringLiteral("sourceChip"))->state().checked);
    QVERIFY(!accessible(QStringLiteral("volumeChip"))->state().checkable);
    m_fixture->model->setDimmingEnabled(false);
    QVERIFY(!accessible(QStringLiteral("dimmingChip"))->state().checked);

    QAccessibleInterface *time = accessible(QStringLiteral("sessionTime"));
    QVERIFY(time);
    QCOMPARE(time->text(QAccessible::Name), QStringLiteral("Время перевода"));

    QCOMPARE(item(QStringLiteral("transcript"))->property("text").toString(), QStringLiteral("· · ·"));
    QCOMPARE(item(QStringLiteral("statusText"))->property("text").toString(), m_fixture->model->statusLabel());
}

// The status text is bright only while translating; the transcript line shows the newest text.
void IslandViewTest::viewFollowsTheSession()
{
    m_fixture->startConnected();
    open();
    QQuickItem *status = item(QStringLiteral("statusText"));
    QQuickItem *transcript = item(QStringLiteral("transcript"));
    QCOMPARE(m_fixture->model->status(), EngineStatus::listening);
    QCOMPARE(status->property("color").value<QColor>().rgba(), Theme::dim().rgba());

    QString words;
    for (int i = 0; i < 40; ++i)
        words += QStringLiteral("слово%1 ").arg(i);
    words += QStringLiteral("конец");
    m_fixture->lastClient().onTranscriptDelta(words);
    m_fixture->lastClient().onAudio(QByteArray(480, '\0'));
    m_fixture->runMain();
    QCOMPARE(m_fixture->model->status(), EngineStatus::translating);
    QCOMPARE(status->property("color").value<QColor>().rgba(), Theme::text().rgba());
    QCOMPARE(status->property("text").toString(), m_fixture->model->statusLabel());
    QCOMPARE(transcript->property("text").toString(), m_fixture->model->transcript());
    QVERIFY(transcript->property("truncated").toBool());
    QCOMPARE(transcript->property("elide").toInt(), int(Qt::ElideLeft));
    shoot(QStringLiteral("translating"));
}

void IslandViewTest::transcriptIsDrawnAsItCame_data()
{
    OutsideText::addRows("text", m_trap);
}

// The service's words are shown as the service wrote them, however much they look like markup.
void IslandViewTest::transcriptIsDrawnAsItCame()
{
    QFETCH(QString, text);
    QVERIFY(m_trap.isListening());
    m_fixture->startConnected();
    open();
    m_fixture->lastClient().onTranscriptDelta(text);
    m_fixture->runMain();
    QCOMPARE(m_fixture->model->transcript(), text);
    QVERIFY(OutsideText::drawnAsItCame(item(QStringLiteral("transcript")), text));
    QVERIFY(OutsideText::nothingFetched(*m_engine, m_root, m_trap));
}

void IslandViewTest::transcriptKeepsTheNewestLine_data()
{
    QTest::addColumn<QString>("lineBreak");
    QTest::newRow("line feed") << QStringLiteral("\n");
    QTest::newRow("carriage return, line feed") << QStringLiteral("\r\n");
    QTest::newRow("two line feeds") << QStringLiteral("\n\n");
    QTest::newRow("line separator") << QString(QChar(0x2028));
    QTest::newRow("paragraph separator") << QString(QChar(0x2029));
}

// A line break would start a second line that the one-line transcript never shows: the newest
// words stay on the one line, after a single space.
void IslandViewTest::transcriptKeepsTheNewestLine()
{
    QFETCH(QString, lineBreak);
    m_fixture->startConnected();
    open();
    m_fixture->lastClient().onTranscriptDelta(QStringLiteral("старое") + lineBreak + QStringLiteral("новое"));
    m_fixture->runMain();
    QQuickItem *transcript = item(QStringLiteral("transcript"));
    QCOMPARE(transcript->property("text").toString(), QStringLiteral("старое новое"));
    QCOMPARE(accessible(QStringLiteral("transcript"))->text(QAccessible::Name), QStringLiteral("старое новое"));
}

// Without a compositing manager nothing is translucent: the card and the button are opaque black.
void IslandViewTest::opaqueWithoutCompositing()
{
    open(false);
    QCOMPARE(item(QStringLiteral("islandCard"))->property("color").value<QColor>().rgba(), QColor(Qt::black).rgba());
    m_root->setProperty("compositing", true);
    QCOMPARE(item(QStringLiteral("islandCard"))->property("color").value<QColor>().alpha(), qRound(0.9 * 255));
}

void IslandViewTest::chipsWriteTheModel()
{
    open();
    AppState &model = *m_fixture->model;
    const bool dimming = model.dimmingEnabled();
    click(QStringLiteral("dimmingChip"));
    QCOMPARE(model.dimmingEnabled(), !dimming);
    QCOMPARE(accessible(QStringLiteral("dimmingChip"))->text(QAccessible::Description),
        dimming ? QStringLiteral("Выключено") : QStringLiteral("Включено"));
    QCOMPARE(item(QStringLiteral("dimmingChip"))->property("tooltip").toString(),
        dimming ? QStringLiteral("Включить затемнение") : QStringLiteral("Выключить затемнение"));
    click(QStringLiteral("dimmingChip"));
    QCOMPARE(model.dimmingEnabled(), dimming);
}

// The microphone is never muted: its chip is dimmed and ignores clicks. System audio toggles the
// muting, and the tooltip, value and strike-through follow.
void IslandViewTest::sourceChipFollowsTheSource()
{
    AppState &model = *m_fixture->model;
    model.setSelectedSourceID(QStringLiteral("mic"));
    open();
    QQuickItem *chip = item(QStringLiteral("sourceChip"));
    QVERIFY(qFuzzyCompare(chip->opacity(), 0.35));
    const bool muted = model.sourceAudioMuted();
    click(QStringLiteral("sourceChip"));
    QCOMPARE(model.sourceAudioMuted(), muted);

    model.setSelectedSourceID(QStringLiteral("system"));
    QCOMPARE(model.selectedSource().kind(), CaptureSource::Kind::systemAudio);
    QVERIFY(qFuzzyCompare(chip->opacity(), 1.0));
    model.setSourceAudioMuted(false);
    click(QStringLiteral("sourceChip"));
    QVERIFY(model.sourceAudioMuted());
    QCOMPARE(chip->property("tooltip").toString(), QStringLiteral("Включить оригинальный звук"));
    QCOMPARE(accessible(QStringLiteral("sourceChip"))->text(QAccessible::Description), QStringLiteral("Выключен"));
    QVERIFY(item(QStringLiteral("sourceStrike"))->isVisible());
    shoot(QStringLiteral("source-muted"));
    click(QStringLiteral("sourceChip"));
    QVERIFY(!model.sourceAudioMuted());
    QVERIFY(!item(QStringLiteral("sourceStrike"))->isVisible());
}

void IslandViewTest::stopChipEndsTheSession()
{
    m_fixture->startConnected();
    QVERIFY(m_fixture->model->isRunning());
    // The model ignores a toggle within 0.65 s of the one that started the session.
    m_fixture->scheduler.advance(1s);
    open();
    click(QStringLiteral("stopChip"));
    m_fixture->runMain();
    QVERIFY(!m_fixture->model->isRunning());
}

void IslandViewTest::collapseShowsOnlyTheButton()
{
    AppState &model = *m_fixture->model;
    model.setOverlayCollapsed(false);
    open();
    click(QStringLiteral("collapseButton"));
    QVERIFY(model.overlayCollapsed());
    QCOMPARE(accessible(QStringLiteral("collapseButton"))->text(QAccessible::Name), QStringLiteral("Показать панель"));
    QCOMPARE(accessible(QStringLiteral("collapseButton"))->text(QAccessible::Description),
        QStringLiteral("Показать панель перевода"));
    QTRY_VERIFY(!item(QStringLiteral("islandPanel"))->isVisible());

    // In the collapsed panel the button sits at the bottom centre.
    m_window->resize(64, 26);
    m_root->setSize(QSizeF(64, 26));
    QQuickItem *button = item(QStringLiteral("collapseButton"));
    const QRectF inRoot = button->mapRectToItem(m_root, QRectF(0, 0, button->width(), button->height()));
    QCOMPARE(inRoot, QRectF(6, 6, 52, 20));
    shoot(QStringLiteral("collapsed"));

    click(QStringLiteral("collapseButton"));
    QVERIFY(!model.overlayCollapsed());
    QTRY_VERIFY(item(QStringLiteral("islandPanel"))->isVisible());
}

// The waveform's 30-a-second tick and the session time's one-second tick stop with the window.
void IslandViewTest::timersRunOnlyWhileShown()
{
    open();
    auto *waveform = qobject_cast<WaveformView *>(item(QStringLiteral("waveform")));
    QVERIFY(waveform);
    QTRY_VERIFY(waveform->isAnimating());
    QVERIFY(m_island->isShown());
    QVERIFY(m_island->timer()->isShown());

    m_window->hide();
    QTRY_VERIFY(!waveform->isAnimating());
    QTRY_VERIFY(!m_island->isShown());
    QVERIFY(!m_island->timer()->isShown());

    m_window->show();
    QTRY_VERIFY(waveform->isAnimating());
    QTRY_VERIFY(m_island->isShown());
}

void IslandViewTest::volumePopoverOpensFromTheChip()
{
    m_fixture->model->outputSettings()->setVolume(0.2F);
    open();
    VolumeHoverControl *control = m_island->volume();
    QQuickItem *chip = item(QStringLiteral("volumeChip"));
    const QPoint centre = chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint();
    QTest::mouseMove(m_window.get(), centre);
    QTRY_VERIFY(control->isPresented());

    QWindow *popover = nullptr;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window != m_window.get() && window->isVisible() && window->objectName().isEmpty()
            && qobject_cast<QQuickWindow *>(window))
            popover = window;
    }
    QVERIFY(popover);
    auto *content = static_cast<QQuickWindow *>(popover)->contentItem();
    QQuickItem *percent = nullptr;
    for (QQuickItem *candidate : descendants(content)) {
        if (candidate->objectName() == QLatin1String("volumePercent"))
            percent = candidate;
    }
    QVERIFY(percent);
    QCOMPARE(percent->property("text").toString(), QStringLiteral("20%"));
    // Above the chip.
    QVERIFY(popover->geometry().bottom() <= chip->mapToGlobal(QPointF(0, 0)).y());

    m_fixture->model->outputSettings()->setVolume(0.5F);
    QCOMPARE(percent->property("text").toString(), QStringLiteral("50%"));
    shoot(QStringLiteral("volume-popover"), popover);

    // A click on the open chip closes it; the popover window goes with it.
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre);
    QVERIFY(!control->isPresented());
    QTRY_VERIFY(!popover->isVisible());

    // Leaving the chip closes it 0.28 s later, on the model's main queue.
    control->toggle();
    QTRY_VERIFY(popover->isVisible());
    QTest::mouseMove(m_window.get(), QPoint(4, 4));
    m_fixture->scheduler.advance(279ms);
    QVERIFY(control->isPresented());
    m_fixture->scheduler.advance(1ms);
    QVERIFY(!control->isPresented());

    // From the chip into the popover within 0.28 s: it stays open.
    QTest::mouseMove(m_window.get(), centre);
    QTRY_VERIFY(popover->isVisible());
    QTest::mouseMove(m_window.get(), QPoint(4, 4));
    m_fixture->scheduler.advance(100ms);
    QTest::mouseMove(popover, QPoint(popover->width() / 2, popover->height() / 3));
    m_fixture->scheduler.advance(1s);
    QVERIFY(control->isPresented());
}

// The card is its two rows plus its padding, centred in the 94-pt slot above the collapse button.
void IslandViewTest::cardHugsItsRows()
{
    open();
    shoot(QStringLiteral("card"));
    QQuickItem *slot = item(QStringLiteral("islandPanel"));
    QQuickItem *card = item(QStringLiteral("islandCard"));
    QQuickItem *rows = item(QStringLiteral("islandRows"));
    QCOMPARE(slot->height(), 94.0);
    const QRectF cardRect = card->mapRectToItem(slot, QRectF(0, 0, card->width(), card->height()));
    const QRectF rowsRect = rows->mapRectToItem(card, QRectF(0, 0, rows->width(), rows->height()));
    QCOMPARE(cardRect.height(), rows->height() + 22);
    QVERIFY2(cardRect.height() < 94, qPrintable(QString::number(cardRect.height())));
    // Centred to the nearest pixel.
    QVERIFY2(qAbs(cardRect.center().y() - 47.0) <= 0.5, qPrintable(QString::number(cardRect.center().y())));
    QCOMPARE(cardRect.width(), slot->width());
    QCOMPARE(rowsRect, QRectF(14, 11, card->width() - 28, rows->height()));
}

void IslandViewTest::tooltipPlacement_data()
{
    QTest::addColumn<QRect>("control");
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("at");
    const QRect screen(0, 0, 1920, 1080);
    // The island's window 8 above a 30-high panel; the tooltip 4 above the window.
    const QRect expanded(700, 918, 520, 124);
    QTest::newRow("centred above") << QRect(1000, 940, 28, 26) << expanded << screen << QSize(120, 22)
                                   << QPoint(954, 892);
    QTest::newRow("collapsed") << QRect(934, 1022, 52, 20) << QRect(928, 1016, 64, 26) << screen << QSize(180, 22)
                               << QPoint(870, 990);
    QTest::newRow("kept on the screen, left")
        << QRect(2, 940, 28, 26) << QRect(0, 918, 300, 124) << screen << QSize(120, 22) << QPoint(0, 892);
    QTest::newRow("kept on the screen, right")
        << QRect(1900, 940, 20, 26) << QRect(1700, 918, 220, 124) << screen << QSize(120, 22) << QPoint(1800, 892);
    QTest::newRow("second monitor") << QRect(1925, 700, 28, 26) << QRect(1920, 678, 400, 124)
                                    << QRect(1920, 0, 1280, 800) << QSize(120, 22) << QPoint(1920, 652);
    QTest::newRow("no room above: below")
        << QRect(10, 10, 28, 26) << QRect(0, 2, 300, 124) << screen << QSize(120, 22) << QPoint(0, 130);
    QTest::newRow("wider than the screen") << QRect(100, 500, 28, 26) << QRect(0, 480, 300, 124)
                                           << QRect(0, 0, 200, 1080) << QSize(400, 22) << QPoint(0, 454);
}

void IslandViewTest::tooltipPlacement()
{
    QFETCH(QRect, control);
    QFETCH(QRect, window);
    QFETCH(QRect, screen);
    QFETCH(QSize, size);
    QFETCH(QPoint, at);
    QCOMPARE(IslandTooltip::place(control, window, screen, size), at);
}

// Half a second after the pointer comes to rest on a control its tooltip shows, in a window of its
// own; a press or leaving takes it away, and the volume popover, which takes the same place,
// keeps it from showing.
void IslandViewTest::tooltipShowsOnceThePointerRests()
{
    m_fixture->model->setDimmingEnabled(true);
    open();
    IslandTooltip *tooltip = m_island->tooltip();
    const auto centreOf = [this](const char *name) {
        QQuickItem *control = item(QLatin1String(name));
        return control->mapToScene(QPointF(control->width() / 2, control->height() / 2)).toPoint();
    };
    QWindow *window = nullptr;
    for (QWindow *candidate : QGuiApplication::topLevelWindows()) {
        if (candidate->objectName() == QLatin1String("islandTooltip"))
            window = candidate;
    }
    QVERIFY(window);
    QVERIFY(!window->isVisible());
    // The offscreen platform tells the island the pointer left it whenever another window hides,
    // so each control is reached from a spot where nothing shows.
    const auto restOn = [&](const char *name) {
        QTest::mouseMove(m_window.get(), QPoint(2, 2));
        QTRY_VERIFY(!window->isVisible());
        QTest::mouseMove(m_window.get(), centreOf(name));
        QTRY_COMPARE(tooltip->control(), item(QLatin1String(name)));
    };

    restOn("dimmingChip");
    m_fixture->scheduler.advance(IslandTooltip::delay - 1ms);
    QVERIFY(!tooltip->isPresented());
    m_fixture->scheduler.advance(1ms);
    QVERIFY(tooltip->isPresented());
    QCOMPARE(tooltip->text(), QStringLiteral("Выключить затемнение"));
    QTRY_VERIFY(window->isVisible());
    QQuickItem *label = QuickItems::find(*static_cast<QQuickWindow *>(window), QStringLiteral("tooltipText"));
    QCOMPARE(label->property("text").toString(), QStringLiteral("Выключить затемнение"));
    QVERIFY(window->width() > label->property("implicitWidth").toReal());

    // A press puts it away and it stays away while the pointer stays.
    QTest::mousePress(m_window.get(), Qt::LeftButton, {}, centreOf("dimmingChip"));
    QVERIFY(!tooltip->isPresented());
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, centreOf("dimmingChip"));
    QVERIFY(!m_fixture->model->dimmingEnabled());
    m_fixture->scheduler.advance(1s);
    QVERIFY(!tooltip->isPresented());

    // The collapse button's text follows its state under the pointer.
    restOn("collapseButton");
    m_fixture->scheduler.advance(IslandTooltip::delay);
    QVERIFY(tooltip->isPresented());
    QCOMPARE(tooltip->text(), QStringLiteral("Скрыть панель перевода"));
    m_fixture->model->setOverlayCollapsed(true);
    QCOMPARE(tooltip->text(), QStringLiteral("Показать панель перевода"));
    m_fixture->model->setOverlayCollapsed(false);

    // Over the volume chip its popover opens at once and holds the place.
    restOn("volumeChip");
    QVERIFY(m_island->volume()->isPresented());
    m_fixture->scheduler.advance(IslandTooltip::delay);
    QVERIFY(!tooltip->isPresented());

    // Leaving takes it away at once.
    restOn("stopChip");
    m_fixture->scheduler.advance(IslandTooltip::delay);
    QVERIFY(tooltip->isPresented());
    QCOMPARE(tooltip->text(), QStringLiteral("Остановить перевод"));
    QTest::mouseMove(m_window.get(), QPoint(2, 2));
    QTRY_VERIFY(!tooltip->isPresented());
}

QTEST_MAIN(IslandViewTest)
#include "IslandViewTest.moc"
