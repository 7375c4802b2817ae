/*
 * Builds the shared palette from fixed components: each named colour is created on first use in a
 * function-local static, which C++ initialises thread-safely, and is returned by value.
 */
#include "theme/Theme.h"

Theme::Theme(QObject *parent)
    : QObject(parent)
{ }

QColor Theme::white(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

QColor Theme::translucentWhite(double opacity)
{
    // Only the alpha varies: 0.25 gives white at a quarter opacity, whereas white(0.25) gives an
    // opaque dark grey.
    QColor color(Qt::white);
    color.setAlphaF(float(opacity));
    return color;
}

QColor Theme::bg()
{
    static const QColor colour = white(0.02);
    return colour;
}

QColor Theme::panel()
{
    static const QColor colour = white(0.09);
    return colour;
}

QColor Theme::border()
{
    static const QColor colour = white(0.30);
    return colour;
}

QColor Theme::text()
{
    static const QColor colour = white(0.97);
    return colour;
}

QColor Theme::dim()
{
    static const QColor colour = white(0.68);
    return colour;
}

QColor Theme::faint()
{
    static const QColor colour = white(0.52);
    return colour;
}

QColor Theme::accent()
{
    static const QColor colour = QColor::fromRgbF(1.0f, 0.31f, 0.64f);
    return colour;
}
