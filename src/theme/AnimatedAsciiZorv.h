#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQmlIntegration/qqmlintegration.h>

class Clock;
class MarkAnimationDriver;
class QPainter;

/**
 * @brief The brand mark drawn as a grid of monospaced characters that shimmer, look around and
 * blink twice in every 4.7 s cycle.
 *
 * Every frame is a pure function of the canvas size, the grid dimensions and the time (seconds
 * since 1 January 2001 UTC), so two instances blink together. The item repaints at most 24 times a
 * second, and only while it is visible on a shown, exposed window. The canvas is markWidth x
 * markHeight, centred in the item.
 *
 * QML type `AnimatedAsciiZorv` (properties `markWidth`, `markHeight`, `columns`, `rows`, read-only
 * `animating`). Decoration: not exposed to accessibility. GUI thread; `blink()`, `cells()` and
 * `gridRect()` are pure and usable anywhere, `draw()` on any one thread at a time.
 */
class AnimatedAsciiZorv : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal markWidth READ markWidth WRITE setMarkWidth NOTIFY markWidthChanged)
    Q_PROPERTY(qreal markHeight READ markHeight WRITE setMarkHeight NOTIFY markHeightChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    Q_PROPERTY(int rows READ rows WRITE setRows NOTIFY rowsChanged)
    Q_PROPERTY(bool animating READ isAnimating NOTIFY animatingChanged)

public:
    /** @brief One occupied cell of a frame: its grid position, character and colour (with opacity). */
    struct Cell {
        int row = 0;
        int column = 0;
        QChar character;
        QColor color;
    };

    explicit AnimatedAsciiZorv(QQuickItem *parent = nullptr);

    [[nodiscard]] qreal markWidth() const { return m_markWidth; }
    void setMarkWidth(qreal width);
    [[nodiscard]] qreal markHeight() const { return m_markHeight; }
    void setMarkHeight(qreal height);
    [[nodiscard]] int columns() const { return m_columns; }
    void setColumns(int columns);
    [[nodiscard]] int rows() const { return m_rows; }
    void setRows(int rows);
    /** @brief Whether the frame timer runs (visible on a shown, exposed window). */
    [[nodiscard]] bool isAnimating() const;
    /** @brief Replaces the time source (tests); null restores the system clock. Not owned. */
    void setClock(const Clock *clock);

    void paint(QPainter *painter) override;

    /** @brief The openness of the mark, 0 to 1, at time @p t: a full and a quick blink per 4.7 s. */
    [[nodiscard]] static double blink(double t);
    /** @brief The centred square-celled grid in a canvas of @p size; empty with no rows or columns. */
    [[nodiscard]] static QRectF gridRect(QSizeF size, int columns, int rows);
    /** @brief The occupied cells of the frame at time @p t, row by row. */
    [[nodiscard]] static QList<Cell> cells(int columns, int rows, double t);
    /** @brief Draws the frame at time @p t into a canvas of @p size at the painter's origin. */
    static void draw(QPainter &painter, QSizeF size, int columns, int rows, double t);

Q_SIGNALS:
    void markWidthChanged();
    void markHeightChanged();
    void columnsChanged();
    void rowsChanged();
    void animatingChanged();

private:
    qreal m_markWidth = 0;
    qreal m_markHeight = 0;
    int m_columns = 0;
    int m_rows = 0;
    MarkAnimationDriver *m_driver;
};
