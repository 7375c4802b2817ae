/*
 * Paints an eye-like mark whose look follows from a status, a size and a time in seconds. The
 * driver's frameDue signal leads to a check of how long the face will hold still, which may put
 * the driver to rest, and of whether the look differs from the last one painted; if so, a repaint
 * is requested. paint() works out the look again from the driver's time and keeps it in m_painted
 * for the next check.
 */
#include "theme/ZorvStatusView.h"

#include "theme/MarkAnimationDriver.h"
#include "theme/Theme.h"

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// An idle eye blinks once a period; every blink lasts as long.
constexpr double idleBlinkPeriod = 3.4;
constexpr double blinkSeconds = 0.24;

// std::fmod keeps the sign of its first argument, so a negative result is shifted up: -1 with a
// period of 3.4 gives 2.4.
double positiveMod(double value, double period)
{
    const double r = std::fmod(value, period);
    return r < 0 ? r + period : r;
}

} // namespace

ZorvStatusView::ZorvStatusView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_driver(new MarkAnimationDriver(this, MarkAnimationDriver::thirtiethOfASecond))
{
    setAntialiasing(true);
    connect(m_driver, &MarkAnimationDriver::frameDue, this, &ZorvStatusView::frameDue);
    connect(m_driver, &MarkAnimationDriver::runningChanged, this, &ZorvStatusView::animatingChanged);
}

void ZorvStatusView::setStatus(EngineStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    update();
    // The driver may be resting for the old status, without end in the case of an error, so it
    // must be woken for the new face to move.
    m_driver->resume();
    Q_EMIT statusChanged();
}

void ZorvStatusView::setMarkWidth(qreal width)
{
    if (qFuzzyCompare(width, m_markWidth))
        return;
    m_markWidth = width;
    const QSizeF frame = frameSize(width);
    setImplicitSize(frame.width(), frame.height());
    update();
    Q_EMIT markWidthChanged();
}

bool ZorvStatusView::isAnimating() const
{
    return m_driver->isRunning();
}

bool ZorvStatusView::isResting() const
{
    return m_driver->isResting();
}

void ZorvStatusView::setClock(const Clock *clock)
{
    m_driver->setClock(clock);
}

void ZorvStatusView::frameDue()
{
    const double t = m_driver->seconds();
    // A face that holds still for two frames or more needs no frame timer until it moves again.
    const double still = stillFor(m_status, t);
    // Infinity is handled first because it cannot be converted to a millisecond count. The
    // conversion below truncates, so a rest is never longer than the still time: 2.4 s left gives
    // 2400 ms.
    if (std::isinf(still))
        m_driver->rest(MarkAnimationDriver::forever);
    else if (still >= 2.0 / 30)
        m_driver->rest(std::chrono::milliseconds(qint64(still * 1000)));
    // Before the first paint there is nothing to compare with, so the repaint is requested. When a
    // blink ends, the driver is already at rest, but the look still differs from the painted one,
    // so this frame draws the open eye.
    if (m_painted) {
        const Appearance next = appearance(m_status, frameSize(m_markWidth), t);
        if (next.color == m_painted->color && next.openness == m_painted->openness
            && next.pupilRadius == m_painted->pupilRadius && next.pupilX == m_painted->pupilX)
            return;
    }
    update();
}

void ZorvStatusView::paint(QPainter *painter)
{
    const QSizeF frame = frameSize(m_markWidth);
    const double t = m_driver->seconds();
    const Appearance look = appearance(m_status, frame, t);
    if (!frame.isEmpty()) {
        painter->translate((width() - frame.width()) / 2, (height() - frame.height()) / 2);
        m_lids.draw(*painter, frame, look.color, look.openness);
        drawPupil(*painter, frame, look);
    }
    m_painted = look;
}

QSizeF ZorvStatusView::frameSize(double width)
{
    return {width, 0.65 * width};
}

double ZorvStatusView::lineWidth(double canvasWidth)
{
    return std::max(0.035 * canvasWidth, 1.2);
}

double ZorvStatusView::blink(double phase)
{
    // The cosine's absolute value falls from 1 to 0 and climbs back: a phase of 0.06 gives 0.71,
    // and 0.12, halfway, gives 0, which is raised to 0.08 so that the lids never quite meet.
    if (phase < blinkSeconds)
        return std::max(std::abs(std::cos(phase / blinkSeconds * std::numbers::pi)), 0.08);
    return 1;
}

double ZorvStatusView::stillFor(EngineStatus status, double t)
{
    switch (status) {
    case EngineStatus::idle: {
        // At t = 4.4 the phase is 1.0, past the blink, so 2.4 s remain; at t = 3.5 it is 0.1,
        // within the blink, so the answer is 0.
        const double phase = positiveMod(t, idleBlinkPeriod);
        return phase < blinkSeconds ? 0 : idleBlinkPeriod - phase;
    }
    case EngineStatus::error:
        return std::numeric_limits<double>::infinity();
    // Connecting, translating and standby follow a sine, and listening moves the pupil even
    // between blinks, so none of them can rest.
    default:
        return 0;
    }
}

bool ZorvStatusView::showsPupil(double openness)
{
    // Standby swings between 0.27 and 0.43, so its pupil vanishes briefly at the low end.
    return openness > 0.3;
}

ZorvStatusView::Appearance ZorvStatusView::appearance(EngineStatus status, QSizeF size, double t)
{
    const double w = size.width();
    const double cx = w / 2;
    const double r0 = 0.22 * size.height();
    switch (status) {
    case EngineStatus::idle:
        return {Theme::faint(), blink(positiveMod(t, idleBlinkPeriod)), r0, cx};
    case EngineStatus::connecting:
        return {Theme::dim(), 0.65 + 0.2 * std::sin(5 * t), 0.85 * r0, cx};
    case EngineStatus::listening:
        // The weights 0.55 and 0.45 add up to 1, so the pupil stays within 0.14 of the width from
        // the centre: between 36 and 64 for a width of 100.
        return {Theme::text(), blink(positiveMod(t, 5)), r0,
            cx + w * 0.14 * (0.55 * std::sin(1.1 * t) + 0.45 * std::sin(0.37 * t))};
    case EngineStatus::translating:
        return {Theme::text(), 1, r0 * (1 + 0.35 * std::abs(std::sin(5.5 * t))), cx};
    case EngineStatus::standby:
        return {Theme::faint(), 0.35 + 0.08 * std::sin(1.4 * t), 0.7 * r0, cx};
    case EngineStatus::error:
        return {Theme::dim(), 0.4, 0.8 * r0, cx};
    }
    return {Theme::faint(), 1, r0, cx};
}

void ZorvStatusView::draw(QPainter &painter, QSizeF size, EngineStatus status, double t)
{
    if (size.isEmpty())
        return;
    const Appearance look = appearance(status, size, t);
    MarkLidsPicture::drawOutline(painter, size, look.color, look.openness);
    drawPupil(painter, size, look);
}

void ZorvStatusView::drawPupil(QPainter &painter, QSizeF size, const Appearance &look)
{
    if (!showsPupil(look.openness))
        return;
    // The pupil shrinks with the lids: in standby at height 65 and openness 0.35, 0.22 x 65 x 0.7
    // x 0.35 gives a radius of about 3.5.
    const double radius = look.pupilRadius * look.openness;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.color);
    painter.drawEllipse(QPointF(look.pupilX, size.height() / 2), radius, radius);
    painter.restore();
}
