#pragma once

#include <QHash>
#include <QImage>
#include <QRectF>

class QPainter;

/**
 * @brief The waveform's bars as small pictures drawn once and reused: a white capsule of a given
 * size, sub-pixel position and opacity, rendered with the same antialiased outline the bar's path
 * gives, then only copied onto the waveform. Filling 38 curved outlines 30 times a second was most
 * of what the island cost the GUI thread; copying 38 pictures of a few hundred pixels is a small
 * part of that.
 *
 * A bar's place and size are taken in device pixels to an eighth of a pixel and its opacity to
 * 1/255, so a picture serves every bar that would look the same; a painter that rotates or shears
 * gets the outline itself. The pictures take at most `capacity` entries (a few hundred bytes each)
 * and start anew when full.
 *
 * GUI thread, or any one thread at a time: it holds no lock. Owned by the view that paints with it.
 */
class WaveformBarSprites
{
public:
    /** @brief The most pictures kept before the set starts anew. */
    static constexpr qsizetype capacity = 4096;

    /** @brief Draws @p bar (in @p painter's coordinates) as a white capsule at @p opacity. */
    void draw(QPainter &painter, const QRectF &bar, double opacity);

    /** @brief How many pictures are kept now. */
    [[nodiscard]] qsizetype size() const { return m_sprites.size(); }

    /** @brief The capsule's outline itself: what a picture holds and what draws without one. */
    static void drawOutline(QPainter &painter, const QRectF &bar, double opacity);

private:
    QHash<quint64, QImage> m_sprites;
};
