/*
 * Draws one bar per day with a label beneath it. New values or a new size schedule a repaint, and
 * painting passes the data to paintChart(), which gets its rectangles from layout() and then draws
 * the bars and, in a second pass, the labels. The geometry and colour helpers take their input as
 * arguments and do not read the item's data.
 */
#include "mainwindow/pages/DailyUsageChart.h"

#include "theme/ContinuousRoundedRect.h"
#include "theme/Theme.h"
#include "theme/ThemeFonts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace {

QFont labelFont()
{
    return ThemeFonts::monospacedFont(7, QFont::Medium);
}

} // namespace

DailyUsageChart::DailyUsageChart(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setImplicitHeight(chartHeight);
    setAntialiasing(true);
}

void DailyUsageChart::setSeconds(const QList<double> &seconds)
{
    if (m_seconds == seconds)
        return;
    m_seconds = seconds;
    Q_EMIT secondsChanged();
    update();
}

void DailyUsageChart::setLabels(const QStringList &labels)
{
    if (m_labels == labels)
        return;
    m_labels = labels;
    Q_EMIT labelsChanged();
    update();
}

void DailyUsageChart::paint(QPainter *painter)
{
    paintChart(*painter, size(), m_seconds, m_labels);
}

void DailyUsageChart::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A move alone leaves the picture valid, so only a new size repaints.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

// Scales against the busiest day: 30 seconds with a maximum of 120 gives a quarter of tallestBar,
// raised to shortestUsedBar if that is less, so a little use stays visible. Zero or negative
// seconds give emptyBar, and the test on the maximum prevents a division by zero when no day was
// used.
double DailyUsageChart::barHeight(double seconds, double maximum)
{
    if (maximum > 0 && seconds > 0)
        return std::max(seconds / maximum * tallestBar, shortestUsedBar);
    return emptyBar;
}

double DailyUsageChart::labelHeight()
{
    return QFontMetricsF(labelFont()).height();
}

QList<DailyUsageChart::Column> DailyUsageChart::layout(const QList<double> &seconds, QSizeF size)
{
    QList<Column> columns;
    if (seconds.isEmpty())
        return columns;
    const double maximum = *std::max_element(seconds.begin(), seconds.end());
    const auto count = double(seconds.size());
    // Twelve columns have eleven gaps between them; what remains of the width is shared equally.
    // The lower bound of zero prevents negative widths in an item narrower than its gaps.
    const double width = std::max(0.0, (size.width() - columnSpacing * (count - 1)) / count);
    const double textHeight = labelHeight();
    // The bars stand on this line and grow upwards, leaving room below for the gap and the label.
    // The item's height moves the line but does not stretch the bars.
    const double base = size.height() - textHeight - labelSpacing;
    columns.reserve(seconds.size());
    for (qsizetype i = 0; i < seconds.size(); ++i) {
        const double x = double(i) * (width + columnSpacing);
        const double height = barHeight(seconds.at(i), maximum);
        columns.append({QRectF(x, base - height, width, height),
            QRectF(x, size.height() - textHeight, width, textHeight), seconds.at(i) > 0});
    }
    return columns;
}

QColor DailyUsageChart::barColor(bool used)
{
    return used ? Theme::accent() : QColor::fromRgbF(1, 1, 1, 0.07f);
}

QColor DailyUsageChart::labelColor(bool used)
{
    if (used)
        return Theme::dim();
    QColor faint = Theme::faint();
    faint.setAlphaF(0.7f);
    return faint;
}

void DailyUsageChart::paintChart(
    QPainter &painter, QSizeF size, const QList<double> &seconds, const QStringList &labels)
{
    // Paired with the restore at the end, so the caller's painter gets back its pen, brush, font
    // and hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QList<Column> columns = layout(seconds, size);
    for (const Column &column : columns) {
        painter.setBrush(barColor(column.used));
        painter.drawPath(ContinuousRoundedRect::path(column.bar, barRadius));
    }
    painter.setFont(labelFont());
    // The two lists are set separately and may differ in length for a while; the shorter one
    // decides how many labels are drawn.
    for (qsizetype i = 0; i < columns.size() && i < labels.size(); ++i) {
        painter.setPen(labelColor(columns.at(i).used));
        // Labels may run wider than a narrow column; centred, they overlap neither neighbour's middle.
        const QRectF &cell = columns.at(i).label;
        // For a column centred at 30 the text box runs from -20 to 80, whatever the column's
        // width.
        const QRectF wide(cell.center().x() - 50, cell.top(), 100, cell.height());
        painter.drawText(wide, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip, labels.at(i));
    }
    painter.restore();
}
