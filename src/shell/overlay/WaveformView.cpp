/*
 * Keeps a sliding window of the last levels and paints it as a row of bars. Each frame the driver
 * signals runs tick(), which reads the meter, shifts the history by one through advance() and asks
 * for a repaint only when the picture can change. paint() later hands that history to draw(),
 * which takes geometry from barRect() and alpha from barOpacity().
 */
#include "shell/overlay/WaveformView.h"

#include "engine/AudioMeterState.h"
#include "theme/MarkAnimationDriver.h"

#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>

namespace {

double uniformJitter()
{
    // generateDouble() never reaches 1; the missing end point is below any visible difference.
    return 0.85 + 0.3 * QRandomGenerator::global()->generateDouble();
}

} // namespace

// The history starts as 38 zeros, and advance() drops one entry for each it adds, so the length
// that barRect() divides the width by stays true.
WaveformView::WaveformView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_history(historyLength, 0.0F)
    , m_jitter(uniformJitter)
    , m_driver(new MarkAnimationDriver(this, MarkAnimationDriver::thirtiethOfASecond))
{
    setAntialiasing(true);
    connect(m_driver, &MarkAnimationDriver::frameDue, this, &WaveformView::tick);
    connect(m_driver, &MarkAnimationDriver::runningChanged, this, &WaveformView::animatingChanged);
}

void WaveformView::setMeter(AudioMeterState *meter)
{
    if (m_meter == meter)
        return;
    m_meter = meter;
    Q_EMIT meterChanged();
}

bool WaveformView::isAnimating() const
{
    return m_driver->isRunning();
}

void WaveformView::setJitter(Jitter jitter)
{
    m_jitter = jitter ? std::move(jitter) : Jitter(uniformJitter);
}

void WaveformView::tick()
{
    // With no meter, or once it is destroyed and the QPointer turns null, the level is 0 and the
    // bars run out to the left.
    const float level = m_meter ? std::max(m_meter->input(), m_meter->output()) : 0.0F;
    // A history that already holds nothing but this level (a silent room: flat bars) stays as it
    // is, and so does the picture: no frame for it.
    const bool unchanged
        = std::all_of(m_history.begin(), m_history.end(), [level](float value) { return value == level; });
    // This has to follow the comparison above, which needs the history as it was last painted.
    advance(m_history, level, level > quietLevel ? m_jitter() : 1.0);
    if (!unchanged || level > quietLevel)
        update();
}

void WaveformView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void WaveformView::paint(QPainter *painter)
{
    draw(*painter, size(), m_history, &m_sprites);
}

void WaveformView::advance(std::vector<float> &history, float level, double factor)
{
    // The cap below is needed because jitter can overshoot: 0.95 times 1.15 is 1.0925, stored as
    // 1.
    const float value = level > quietLevel ? float(double(level) * factor) : level;
    if (!history.empty())
        history.erase(history.begin());
    history.push_back(std::min(value, 1.0F));
}

QRectF WaveformView::barRect(int index, QSizeF size, float value)
{
    // For 190 by 20 a slot is 5 wide and a bar 2.25, so bar 0 starts at x 1.375 and bar 1 at
    // 6.375. A value of 0 still gives a bar 2 high, at y 9.
    const double slot = size.width() / historyLength;
    const double barWidth = std::max(0.45 * slot, 1.5);
    const double barHeight = std::max(size.height() * double(value), 2.0);
    return {(slot - barWidth) / 2 + index * slot, (size.height() - barHeight) / 2, barWidth, barHeight};
}

double WaveformView::barOpacity(float value)
{
    return 0.25 + 0.75 * double(value);
}

void WaveformView::draw(QPainter &painter, QSizeF size, const std::vector<float> &history, WaveformBarSprites *sprites)
{
    for (int i = 0; i < int(history.size()); ++i) {
        const float value = history[std::size_t(i)];
        const QRectF bar = barRect(i, size, value);
        if (sprites)
            sprites->draw(painter, bar, barOpacity(value));
        else
            WaveformBarSprites::drawOutline(painter, bar, barOpacity(value));
    }
}
