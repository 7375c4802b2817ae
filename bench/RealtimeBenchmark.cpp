// Throughput of the realtime clients' per-chunk work: framing a captured chunk for sending and
// reading translated audio out of a received delta, against a plain base64 encode of the same bytes.

#include "engine/RealtimeClient.h"
#include "engine/RealtimeDialect.h"

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>

namespace {

QByteArray pcm(qsizetype bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes; ++i)
        data[i] = char((i * 31 + 7) & 0xff);
    return data;
}

void sendPath(benchmark::State &state)
{
    const QByteArray chunk = pcm(state.range(0));
    for (auto _ : state) {
        QString frame = RealtimeClient::dialect().audioMessage(chunk);
        // What the socket does with the text before it goes out.
        QByteArray utf8 = frame.toUtf8();
        benchmark::DoNotOptimize(utf8.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void receivePath(benchmark::State &state)
{
    const QByteArray chunk = pcm(state.range(0));
    const QByteArray frame = R"({"type":"session.output_audio.delta","response_id":"resp_1","item_id":"item_1",)"
                             R"("output_index":0,"content_index":0,"delta":")"
        + chunk.toBase64() + R"("})";
    // As the socket hands the frame over: text, then its UTF-8 bytes for the client.
    const QString received = QString::fromUtf8(frame);
    RealtimeClient::Callbacks callbacks;
    qsizetype total = 0;
    callbacks.onAudio = [&total](const QByteArray &bytes) { total += bytes.size(); };
    for (auto _ : state) {
        RealtimeClient::dialect().handle(received.toUtf8(), callbacks);
        benchmark::ClobberMemory();
    }
    if (total != state.iterations() * state.range(0))
        state.SkipWithError("the delta did not decode");
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void plainBase64(benchmark::State &state)
{
    const QByteArray chunk = pcm(state.range(0));
    for (auto _ : state) {
        QByteArray encoded = chunk.toBase64();
        benchmark::DoNotOptimize(encoded.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(sendPath)->Arg(2048)->Arg(9600);
BENCHMARK(receivePath)->Arg(2048)->Arg(9600);
BENCHMARK(plainBase64)->Arg(2048)->Arg(9600);

BENCHMARK_MAIN();
