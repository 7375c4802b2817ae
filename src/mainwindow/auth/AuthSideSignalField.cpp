#include "mainwindow/auth/AuthSideSignalField.h"

#include "theme/MarkAnimationDriver.h"
#include "theme/MarkStroke.h"
#include "theme/Theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

// At most 20 frames a second.
constexpr auto frameInterval = 50ms;

struct RingSide {
    double centreX; // fractions of the width and the height
    double centreY;
    double startDegrees; // y down: measured from +x towards +y
    double sweepDegrees; // positive through increasing angles
    double dashSpeed;
};

// The right side sweeps through decreasing angles, 102 down through 0 to -102, around the far side
// of a centre that lies outside the view.
constexpr std::array<RingSide, 2> ringSides {{
    {-0.035, 0.58, -78, 156, 3.2},
    {1.035, 0.43, 102, -204, -2.6},
}};

constexpr std::array<double, AuthSideSignalField::railCount> railX {0.055, 0.105, 0.895, 0.945};

constexpr double dashOn = 3;
constexpr double dashOff = 8;

QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

// v minus the largest whole number not above v.
double floorFraction(double v)
{
    return v - std::floor(v);
}

// The addend is the double one unit in the last place above the one nearest to 12304.3.
const double particleYAddend = std::nextafter(12304.3, std::numeric_limits<double>::infinity());

QPen ringPen(int ring, const RingSide &side, double t)
{
    QPen pen(Qt::NoBrush, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(5); // a mitre ratio of 10, in Qt's half-length terms
    switch (ring) {
    case 0:
        pen.setColor(withOpacity(Theme::accent(), 0.15));
        pen.setWidthF(1.15);
        break;
    case 1: {
        pen.setColor(Theme::translucentWhite(0.085));
        pen.setWidthF(0.8);
        // Qt measures dashes in pen widths. The phase grows without bound with the time, so reduce it
        // to one period first: the dasher then works on small numbers.
        const double period = dashOn + dashOff;
        const double phase = t * side.dashSpeed;
        pen.setDashPattern({dashOn / 0.8, dashOff / 0.8});
        pen.setDashOffset((phase - period * std::floor(phase / period)) / 0.8);
        break;
    }
    default:
        pen.setColor(Theme::translucentWhite(0.045));
        pen.setWidthF(0.8);
        break;
    }
    return pen;
}

} // namespace

AuthSideSignalField::AuthSideSignalField(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_driver(new MarkAnimationDriver(this, frameInterval))
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    connect(m_driver, &MarkAnimationDriver::runningChanged, this, &AuthSideSignalField::animatingChanged);
}

bool AuthSideSignalField::isAnimating() const
{
    return m_driver->isRunning();
}

void AuthSideSignalField::setClock(const Clock *clock)
{
    m_driver->setClock(clock);
}

void AuthSideSignalField::paint(QPainter *painter)
{
    paintFrame(*painter, size(), m_driver->seconds());
}

void AuthSideSignalField::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void AuthSideSignalField::paintFrame(QPainter &painter, QSizeF size, double t)
{
    drawRings(painter, size, t);
    drawRails(painter, size, t);
    drawParticles(painter, size, t);
}

void AuthSideSignalField::drawRings(QPainter &painter, QSizeF size, double t)
{
    const double w = size.width();
    const double h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int s = 0; s < int(ringSides.size()); ++s) {
        const RingSide &side = ringSides[std::size_t(s)];
        for (int i = 0; i < 3; ++i) {
            const double radius = std::min(w, h) * 0.23 + i * 62;
            const double breathing = 8 * std::sin(s * 1.8 + t * (0.16 + 0.035 * i));
            const QPointF centre(w * side.centreX, h * side.centreY + breathing);
            const QRectF bounds(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
            // Qt's arc angles run counter-clockwise on screen, the opposite of angles taken from +x
            // towards +y with y pointing down; so both the start and the sweep change sign.
            QPainterPath arc;
            arc.arcMoveTo(bounds, -side.startDegrees);
            arc.arcTo(bounds, -side.startDegrees, -side.sweepDegrees);
            MarkStroke::stroke(painter, arc, ringPen(i, side, t));
        }
    }
    painter.restore();
}

QLineF AuthSideSignalField::glint(int index, QSizeF size, double t)
{
    const double x = size.width() * railX[std::size_t(index)];
    const double p = index * 0.21 + t * (0.055 + 0.007 * index);
    // Truncating, not flooring: before 2001 the glint would sit above its range, as the animation has it.
    const double f = std::fmod(p, 1.0);
    const double y = size.height() * (0.2 + 0.58 * f);
    const double length = index % 2 == 0 ? 46 : 28;
    return {x, y, x, y + length};
}

void AuthSideSignalField::drawRails(QPainter &painter, QSizeF size, double t)
{
    const double h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Theme::accent();
    // The gradient's clear ends carry the accent's own colour, so the fade is the same whether the
    // colours are interpolated premultiplied or not.
    const QColor clear = withOpacity(accent, 0);
    for (int i = 0; i < railCount; ++i) {
        const double x = size.width() * railX[std::size_t(i)];
        painter.setPen(QPen(Theme::translucentWhite(0.035), 0.7, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(x, h * 0.17), QPointF(x, h * 0.86));

        const QLineF line = glint(i, size, t);
        QLinearGradient gradient(line.p1(), line.p2());
        gradient.setColorAt(0, clear);
        gradient.setColorAt(0.5, withOpacity(accent, 0.46));
        gradient.setColorAt(1, clear);
        painter.setPen(QPen(QBrush(gradient), 1.2, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(line);
    }
    painter.restore();
}

AuthSideSignalField::Particle AuthSideSignalField::particle(int index, QSizeF size, double t)
{
    const double fx = floorFraction(std::sin(index * 91.7 + 2252.9) * 31337.412);
    const double fy = floorFraction(std::sin(index * 91.7 + particleYAddend) * 31337.412);
    const double w = size.width();
    const double band = w * 0.19;
    const double x = index % 2 == 0 ? 18 + band * fx : (w - 18) - band * fx;
    const double y = 64 + std::max(size.height() - 128, 1.0) * fy;
    const double k = 0.45 + 0.55 * std::sin(t * 1.25 + index * 0.73);
    const QColor colour
        = index % 5 == 0 ? withOpacity(Theme::accent(), 0.16 + 0.12 * k) : Theme::translucentWhite(0.055 + 0.06 * k);
    return {QPointF(x, y), index % 7 == 0 ? 1.45 : 0.75, colour};
}

void AuthSideSignalField::drawParticles(QPainter &painter, QSizeF size, double t)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < particleCount; ++i) {
        const Particle dot = particle(i, size, t);
        painter.setBrush(dot.colour);
        painter.drawEllipse(dot.centre, dot.radius, dot.radius);
    }
    painter.restore();
}
