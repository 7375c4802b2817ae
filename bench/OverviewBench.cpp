// The cost of rebuilding the dashboard's overview and statistics texts: one relative date and one
// day label (each makes its own ICU formatter), and the twelve-day series over a full history.

#include "mainwindow/dashboard/DashboardFigures.h"
#include "platform/records/TranslationSessionRecord.h"

#include <benchmark/benchmark.h>

#include <QTimeZone>

namespace {

const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
const QDateTime now(QDate(2026, 3, 30), QTime(12, 0), berlin);

void relativeDate(benchmark::State &state)
{
    const QDateTime date = now.addSecs(-3 * 3600);
    for (auto _ : state)
        benchmark::DoNotOptimize(DashboardFigures::relativeDate(date, now, state.range(0) != 0, berlin));
}
BENCHMARK(relativeDate)->Arg(0)->Arg(1);

void dayLabel(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DashboardFigures::dayLabel(now, true, berlin));
}
BENCHMARK(dayLabel);

// The history keeps at most 500 records, one every few hours across the chart and beyond it.
void dailyUsagePoints(benchmark::State &state)
{
    QList<TranslationSessionRecord> history;
    for (int i = 0; i < 500; ++i) {
        const QDateTime end = now.addSecs(-qint64(i) * 5 * 3600);
        history.append({QUuid::createUuid(), end.addSecs(-60), end, 60, "mic", "MICROPHONE", "Auto", "English"});
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(DashboardFigures::dailyUsagePoints(history, now, berlin));
}
BENCHMARK(dailyUsagePoints);

} // namespace

BENCHMARK_MAIN();
