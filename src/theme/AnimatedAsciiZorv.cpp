#include "theme/AnimatedAsciiZorv.h"

#include "theme/MarkAnimationDriver.h"
#include "theme/Theme.h"
#include "theme/ThemeFonts.h"

#include <QPaintDevice>
#include <QPainter>
#include <QStaticText>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

using namespace std::chrono_literals;

namespace {

// 1/24 s, rounded up so that the mark never repaints more often than 24 times a second.
constexpr auto frameInterval = 42ms;

double fract(double x)
{
    return x - std::floor(x);
}

constexpr std::array<char16_t, 4> gridCharacters {u'#', u'+', u':', u'.'};

// The laid-out glyphs of the four grid characters for the last font size asked for. Layout only:
// the text, font and position of every draw still come from the frame's arguments alone.
class GlyphCache
{
public:
    // The grid font at @p pixelSize logical pixels on @p device, with the four glyphs laid out in it.
    const QFont &prepare(double pixelSize, const QPaintDevice *device)
    {
        const int dpi = device ? device->logicalDpiY() : 96;
        if (pixelSize == m_pixelSize && dpi == m_dpi)
            return m_font;
        m_pixelSize = pixelSize;
        m_dpi = dpi;
        m_font = ThemeFonts::monospacedFont(12, QFont::DemiBold);
        m_font.setPointSizeF(pixelSize * 72.0 / dpi);
        for (size_t i = 0; i < gridCharacters.size(); ++i) {
            m_glyphs[i] = QStaticText(QString(QChar(gridCharacters[i])));
            m_glyphs[i].setTextFormat(Qt::PlainText);
            m_glyphs[i].setPerformanceHint(QStaticText::AggressiveCaching);
            m_glyphs[i].prepare(QTransform(), m_font);
        }
        return m_font;
    }

    [[nodiscard]] const QStaticText &glyph(QChar character) const
    {
        for (size_t i = 0; i < gridCharacters.size(); ++i) {
            if (gridCharacters[i] == character.unicode())
                return m_glyphs[i];
        }
        return m_glyphs[0];
    }

private:
    double m_pixelSize = -1;
    int m_dpi = 0;
    QFont m_font;
    std::array<QStaticText, gridCharacters.size()> m_glyphs;
};

} // namespace

AnimatedAsciiZorv::AnimatedAsciiZorv(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_driver(new MarkAnimationDriver(this, frameInterval))
{
    setAntialiasing(true);
    connect(m_driver, &MarkAnimationDriver::frameDue, this, [this] { update(); });
    connect(m_driver, &MarkAnimationDriver::runningChanged, this, &AnimatedAsciiZorv::animatingChanged);
}

void AnimatedAsciiZorv::setMarkWidth(qreal width)
{
    if (qFuzzyCompare(width, m_markWidth))
        return;
    m_markWidth = width;
    setImplicitWidth(width);
    update();
    Q_EMIT markWidthChanged();
}

void AnimatedAsciiZorv::setMarkHeight(qreal height)
{
    if (qFuzzyCompare(height, m_markHeight))
        return;
    m_markHeight = height;
    setImplicitHeight(height);
    update();
    Q_EMIT markHeightChanged();
}

void AnimatedAsciiZorv::setColumns(int columns)
{
    columns = std::max(columns, 0);
    if (columns == m_columns)
        return;
    m_columns = columns;
    update();
    Q_EMIT columnsChanged();
}

void AnimatedAsciiZorv::setRows(int rows)
{
    rows = std::max(rows, 0);
    if (rows == m_rows)
        return;
    m_rows = rows;
    update();
    Q_EMIT rowsChanged();
}

bool AnimatedAsciiZorv::isAnimating() const
{
    return m_driver->isRunning();
}

void AnimatedAsciiZorv::setClock(const Clock *clock)
{
    m_driver->setClock(clock);
}

void AnimatedAsciiZorv::paint(QPainter *painter)
{
    painter->translate((width() - m_markWidth) / 2, (height() - m_markHeight) / 2);
    draw(*painter, QSizeF(m_markWidth, m_markHeight), m_columns, m_rows, m_driver->seconds());
}

double AnimatedAsciiZorv::blink(double t)
{
    double p = std::fmod(t, 4.7);
    if (p < 0)
        p += 4.7;
    if (p < 0.28)
        return std::max(std::abs(std::cos(std::numbers::pi * p / 0.28)), 0.055);
    if (p > 0.43 && p < 0.59)
        return std::max(std::abs(std::cos(std::numbers::pi * (p - 0.43) / 0.16)), 0.16);
    return 1;
}

QRectF AnimatedAsciiZorv::gridRect(QSizeF size, int columns, int rows)
{
    if (rows <= 0 || columns <= 0)
        return {};
    const double s = std::min(size.width() / columns, size.height() / rows);
    return {(size.width() - s * columns) / 2, (size.height() - s * rows) / 2, s * columns, s * rows};
}

QList<AnimatedAsciiZorv::Cell> AnimatedAsciiZorv::cells(int columns, int rows, double t)
{
    QList<Cell> out;
    if (rows <= 0 || columns <= 0)
        return out;
    out.reserve(qsizetype(columns) * rows / 2);

    const double o = blink(t);
    const double gx = 0.085 * std::sin(0.54 * t) + 0.035 * std::sin(0.19 * t + 1.4);
    const double gy = 0.052 * std::sin(0.38 * t + 2.1);
    const double pr = (0.105 + 0.032 * (0.5 + 0.5 * std::sin(0.82 * t + 0.7))) * o;
    const double R = rows;
    const double C = columns;
    const double twoPi = 2 * std::numbers::pi;
    const double twoT = 2 * t;

    const QColor white = Qt::white;
    const QColor accent = Theme::accent();
    const QColor text = Theme::text();
    const QColor dim = Theme::dim();
    const QColor faint = Theme::faint();
    auto tinted = [](QColor colour, double opacity) {
        colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
        return colour;
    };

    for (int r = 0; r < rows; ++r) {
        const double ny = (r - R / 2) / (0.48 * R);
        const double dy = ny - gy;
        const double absNy = std::abs(ny);
        const double nyPow = std::pow(absNy, 0.7);
        for (int c = 0; c < columns; ++c) {
            const double nx = (c - C / 2) / (0.9 * R);
            const double q = std::pow(std::abs(nx), 0.7) + nyPow;
            double m = 0;
            if (std::abs(nx) < 0.72)
                m = 0.38 * o * std::pow(std::max(1 - (nx / 0.72) * (nx / 0.72), 0.0), 0.72);
            const bool insideLids = absNy < m;
            // Cells outside the lids and beyond the halo never draw: skip their hashes.
            if (!insideLids && q >= 1.5)
                continue;

            const double h1 = fract(43758.5453 * std::sin(311.7 * r + 127.1 * c));
            const double h2 = fract(43758.5453 * std::sin(311.7 * (r + 17) + 127.1 * (c + 91)));
            const double f = 0.76 + 0.24 * std::sin(twoT + twoPi * h1);

            if (insideLids) {
                const double d = std::sqrt(1.15 * dy * dy + (nx - gx) * (nx - gx));
                if (d < pr)
                    continue;
                if (d < 0.3) {
                    if (h1 >= 0.88)
                        continue;
                    const bool glint = nx - gx < -0.05 && dy < -0.06 && d < 0.22 && h2 > 0.72;
                    const QChar character = h2 > 0.5 ? u'#' : u'+';
                    out.append({r, c, character, tinted(glint ? white : accent, (0.5 + 0.5 * h2) * f)});
                    continue;
                }
                if (m - absNy < 0.055 && h1 < 0.86) {
                    out.append({r, c, u':', tinted(text, 0.82 * f)});
                    continue;
                }
                if (h1 < 0.1)
                    out.append({r, c, h2 < 0.5 ? u'.' : u':', tinted(dim, 0.5 * f)});
                continue;
            }
            if (q < 1) {
                const double k = std::min(2.2 * (1 - q), 1.0);
                if (h1 >= 0.72 + 0.28 * k)
                    continue;
                const double v = (0.55 + 0.45 * h2) * k;
                const QChar character = v > 0.6 ? u'#' : v > 0.38 ? u'+' : v > 0.2 ? u':' : u'.';
                out.append({r, c, character, tinted(text, f * std::min(0.55 + 0.35 * k, 1.0) * 0.9)});
                continue;
            }
            if (h1 < 0.04)
                out.append({r, c, u'.', tinted(faint, 0.4 * f)});
        }
    }
    return out;
}

void AnimatedAsciiZorv::draw(QPainter &painter, QSizeF size, int columns, int rows, double t)
{
    const QRectF grid = gridRect(size, columns, rows);
    if (grid.isEmpty())
        return;
    const double s = grid.width() / columns;
    thread_local GlyphCache cache;
    const QList<Cell> frame = cells(columns, rows, t);
    painter.save();
    painter.setFont(cache.prepare(0.92 * s, painter.device()));
    for (const Cell &cell : frame) {
        painter.setPen(cell.color);
        painter.drawStaticText(
            QPointF(grid.left() + cell.column * s, grid.top() + cell.row * s), cache.glyph(cell.character));
    }
    painter.restore();
}
