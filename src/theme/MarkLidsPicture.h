#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>

class QPainter;

/**
 * @brief The status mark's lids kept as a picture while they stay the same. The lids are a stroked
 * outline (the costliest part of a frame of the mark) and change only with the lids' colour and
 * openness, which hold still while the pupil moves: a translating eye redraws its pupil 30 times a
 * second under lids that are the same for the whole burst.
 *
 * The picture is drawn in device pixels, for the exact sub-pixel place and scale the painter gives
 * the frame, so it looks as the outline filled there would; a painter that rotates or shears gets
 * the outline itself.
 *
 * GUI thread, or any one thread at a time. Owned by the item that paints with it.
 */
class MarkLidsPicture
{
public:
    /**
     * @brief Draws the lids of a frame of @p size (its top-left corner at the painter's origin) in
     * @p color, open by @p openness: a copy of the kept picture when it shows the same, else a new
     * picture kept for the frames after.
     */
    void draw(QPainter &painter, QSizeF size, const QColor &color, double openness);

    /** @brief How many times a new picture was drawn. */
    [[nodiscard]] int pictureCount() const { return m_pictureCount; }

    /** @brief The lids' stroked outline itself: what the picture holds and what draws without one. */
    static void drawOutline(QPainter &painter, QSizeF size, const QColor &color, double openness);

private:
    struct Key {
        QSizeF deviceSize;
        QPointF phase;
        QColor color;
        double openness = 0;
        friend bool operator==(const Key &, const Key &) = default;
    };

    QImage m_picture;
    Key m_key;
    int m_pictureCount = 0;
};
