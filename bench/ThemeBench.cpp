// One frame of the animated status mark at 20 wide and one of the character-grid mark at 300 x 188
// with 48 x 26 cells, each into a transparent image at device pixel ratio 2, as a 2x screen draws
// them. Run with QT_QPA_PLATFORM=offscreen.

#include "theme/AnimatedAsciiZorv.h"
#include "theme/ZorvStatusView.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

QImage canvas(QSizeF size)
{
    QImage image(
        int(std::ceil(size.width() * 2)), int(std::ceil(size.height() * 2)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    return image;
}

void statusFrame(benchmark::State &state)
{
    const QSizeF size = ZorvStatusView::frameSize(20);
    QImage image = canvas(size);
    double t = 800'000'000.0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ZorvStatusView::draw(painter, size, EngineStatus::listening, t);
        t += 1.0 / 30;
    }
}
BENCHMARK(statusFrame)->Unit(benchmark::kMicrosecond);

void asciiFrame(benchmark::State &state)
{
    const QSizeF size(300, 188);
    QImage image = canvas(size);
    double t = 800'000'000.0;
    qint64 cells = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        AnimatedAsciiZorv::draw(painter, size, 48, 26, t);
        cells += AnimatedAsciiZorv::cells(48, 26, t).size();
        t += 1.0 / 24;
    }
    state.counters["cells"] = benchmark::Counter(double(cells) / double(state.iterations()));
}
BENCHMARK(asciiFrame)->Unit(benchmark::kMicrosecond);

void asciiCellsOnly(benchmark::State &state)
{
    double t = 800'000'000.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(AnimatedAsciiZorv::cells(48, 26, t));
        t += 1.0 / 24;
    }
}
BENCHMARK(asciiCellsOnly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
