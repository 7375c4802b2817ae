// One frame of the sign-in side field, and one paint of the main window's backdrop, each into a
// transparent image as the painted items do, at the window's minimum and at a large 2x screen.
// Run with QT_QPA_PLATFORM=offscreen.

#include "mainwindow/auth/AuthSideSignalField.h"
#include "mainwindow/dashboard/DashboardBackground.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

QImage canvas(QSizeF size, double scale)
{
    QImage image(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    return image;
}

// Arguments: width, height, device pixel ratio.
void sideFieldFrame(benchmark::State &state)
{
    const QSizeF size(double(state.range(0)), double(state.range(1)));
    QImage image = canvas(size, double(state.range(2)));
    double t = 800'000'000.0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        AuthSideSignalField::paintFrame(painter, size, t);
        t += 0.05;
    }
}
BENCHMARK(sideFieldFrame)
    ->Args({860, 580, 1})
    ->Args({860, 580, 2})
    ->Args({1920, 1080, 2})
    ->Unit(benchmark::kMicrosecond);

void dashboardBackground(benchmark::State &state)
{
    const QSizeF size(double(state.range(0)), double(state.range(1)));
    QImage image = canvas(size, double(state.range(2)));
    for (auto _ : state) {
        QPainter painter(&image);
        DashboardBackground::paintFrame(painter, size);
    }
}
BENCHMARK(dashboardBackground)->Args({860, 580, 1})->Args({1920, 1080, 2})->Unit(benchmark::kMicrosecond);

// The two costly layers on their own.
void dashboardGlow(benchmark::State &state)
{
    const QSizeF size(1920, 1080);
    QImage image = canvas(size, 2);
    for (auto _ : state) {
        QPainter painter(&image);
        DashboardBackground::drawGlow(painter, size);
    }
}
BENCHMARK(dashboardGlow)->Unit(benchmark::kMicrosecond);

void dashboardGrid(benchmark::State &state)
{
    const QSizeF size(1920, 1080);
    QImage image = canvas(size, 2);
    for (auto _ : state) {
        QPainter painter(&image);
        DashboardBackground::drawGrid(painter, size);
    }
}
BENCHMARK(dashboardGrid)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
