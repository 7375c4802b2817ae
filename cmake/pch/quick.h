// The headers of core.h and the Qt Gui, Qml and Quick headers of the windows' code, for the
// tests built on the theme library.
#pragma once

#include "core.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QScreen>
