#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QStringList>
#include <QtQmlIntegration/qqmlintegration.h>

class QPainter;

/**
 * @brief The statistics page's bar chart: one column per day, the bars standing on a common base
 * line above the day labels. The busiest day's bar is 76 high, any day with use at least 8, an
 * empty day a 4-high grey stub; columns share the width equally with 8 between them.
 *
 * The picture is a pure function of the data and the size: the item repaints only when either
 * changes and runs no timer.
 *
 * QML type `DailyUsageChart` (properties `seconds`, `labels`; implicit height 112). It draws only:
 * the page gives it its accessible summary and an element per bar. GUI thread; the static functions
 * are pure and usable from any thread with its own painter.
 */
class DailyUsageChart : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    /** @brief Seconds of use per day, oldest first. */
    Q_PROPERTY(QList<double> seconds READ seconds WRITE setSeconds NOTIFY secondsChanged)
    /** @brief The label under each bar, in the same order. */
    Q_PROPERTY(QStringList labels READ labels WRITE setLabels NOTIFY labelsChanged)
    /** @brief The space between two columns, for items laid over them. */
    Q_PROPERTY(double columnGap READ columnGap CONSTANT)

public:
    static constexpr double chartHeight = 112;
    static constexpr double columnSpacing = 8;
    static constexpr double labelSpacing = 6;
    static constexpr double tallestBar = 76;
    static constexpr double shortestUsedBar = 8;
    static constexpr double emptyBar = 4;
    static constexpr double barRadius = 4;

    /** @brief Where one day is drawn. */
    struct Column {
        QRectF bar;
        QRectF label;
        bool used = false;
    };

    explicit DailyUsageChart(QQuickItem *parent = nullptr);

    [[nodiscard]] QList<double> seconds() const { return m_seconds; }
    void setSeconds(const QList<double> &seconds);
    [[nodiscard]] QStringList labels() const { return m_labels; }
    void setLabels(const QStringList &labels);
    [[nodiscard]] static double columnGap() { return columnSpacing; }

    void paint(QPainter *painter) override;

    /** @brief The bar's height for @p seconds when the busiest day has @p maximum. */
    [[nodiscard]] static double barHeight(double seconds, double maximum);
    /** @brief The height of one line of the label font. */
    [[nodiscard]] static double labelHeight();
    /** @brief The columns of @p seconds in a chart of @p size, bottom-aligned. */
    [[nodiscard]] static QList<Column> layout(const QList<double> &seconds, QSizeF size);
    /** @brief A used bar's fill, an empty bar's fill, a used label's colour, an empty label's colour. */
    [[nodiscard]] static QColor barColor(bool used);
    [[nodiscard]] static QColor labelColor(bool used);
    /** @brief Draws the chart into a canvas of @p size whose top-left corner is the painter's origin. */
    static void paintChart(QPainter &painter, QSizeF size, const QList<double> &seconds, const QStringList &labels);

Q_SIGNALS:
    void secondsChanged();
    void labelsChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QList<double> m_seconds;
    QStringList m_labels;
};
