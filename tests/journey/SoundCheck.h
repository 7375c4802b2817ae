#pragma once

#include <QByteArray>
#include <QString>

/**
 * @brief Sound on the test sound server as a user meets it: speech said into the test microphone,
 * a steady tone to play, and what the test speakers carry, told apart by frequency.
 *
 * PCM here is 16-bit signed little-endian mono at 24 000 Hz. Every wait keeps the calling thread's
 * event loop running, so the local doubles keep answering meanwhile.
 *
 * Needs the test sound server (scripts/with-test-services.sh): the default sink "speakers" and the
 * sink "microphone" whose monitor is the default source. Stateless; any thread with an event loop.
 */
class SoundCheck
{
public:
    static constexpr int rate = 24000;

    /** @brief @p seconds of a sine at @p frequency, peak @p amplitude (of full scale), starting at sample @p offset. */
    [[nodiscard]] static QByteArray tone(double frequency, double seconds, double amplitude = 0.3, qint64 offset = 0);
    /** @brief The tone's samples @p offset to @p offset + @p samples, so that pieces join without a click. */
    [[nodiscard]] static QByteArray tonePiece(double frequency, qint64 offset, qint64 samples, double amplitude = 0.3);
    /** @brief Writes @p pcm as a WAV file at @p path. */
    static bool writeWav(const QString &path, const QByteArray &pcm);

    /** @brief What the monitor of @p sink carried over the next @p milliseconds. */
    [[nodiscard]] static QByteArray record(const QString &sink, int milliseconds);
    /** @brief The peak amplitude (of full scale) of the sine at @p frequency in @p pcm. */
    [[nodiscard]] static double amplitudeAt(const QByteArray &pcm, double frequency);
    /**
     * @brief The loudest that sine is in any 0.1 s of @p pcm: speech with pauses, and its
     * translation, are heard although they are not there all the time.
     */
    [[nodiscard]] static double loudestAt(const QByteArray &pcm, double frequency);
    /** @brief The root mean square of @p pcm, of full scale. */
    [[nodiscard]] static double rms(const QByteArray &pcm);

    /** @brief Writes @p text as English synthesized speech to the WAV file @p path. */
    static bool synthesize(const QString &text, const QString &path);
};
