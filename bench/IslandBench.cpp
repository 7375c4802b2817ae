// One waveform frame (38 bars on a 300 x 28 canvas, device pixel ratio 2, as a 2x screen draws it)
// and one history step, the island's work 30 times a second. Run with QT_QPA_PLATFORM=offscreen.

#include "shell/overlay/WaveformView.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

std::vector<float> loudHistory()
{
    std::vector<float> history(WaveformView::historyLength);
    for (std::size_t i = 0; i < history.size(); ++i)
        history[i] = float(0.5 + 0.5 * std::sin(double(i) / 3));
    return history;
}

void waveformFrame(benchmark::State &state)
{
    const QSizeF size(300, 28);
    QImage image(int(size.width() * 2), int(size.height() * 2), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    const std::vector<float> history = loudHistory();
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        WaveformView::draw(painter, size, history);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(waveformFrame)->Unit(benchmark::kMicrosecond);

void waveformStep(benchmark::State &state)
{
    std::vector<float> history = loudHistory();
    float level = 0.3F;
    for (auto _ : state) {
        WaveformView::advance(history, level, 1.07);
        level = level > 0.9F ? 0.01F : level + 0.01F;
        benchmark::DoNotOptimize(history.data());
    }
}
BENCHMARK(waveformStep);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
