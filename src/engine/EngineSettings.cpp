/*
 * Reads settings in two steps: the stored keys are copied into a hash, then converted field by
 * field without touching QSettings again. A value of an unsuitable type falls back to its own
 * default and does not affect the other fields. Only `load` writes, and only when the volume had
 * to be migrated.
 */
#include "engine/EngineSettings.h"

#include "engine/EngineLogging.h"

#include <QSettings>
#include <QVariant>

#include <cmath>

namespace {
bool isText(const QVariant &value)
{
    // The exact type is compared because `toString()` would also turn a number or a boolean into
    // text.
    return value.typeId() == QMetaType::QString;
}

bool isNumber(const QVariant &value)
{
    // Booleans are not listed, so a stored `true` is not read as the number 1.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

QString text(const QVariant &value, const QString &fallback)
{
    return isText(value) ? value.toString() : fallback;
}

/** A boolean, or the text QSettings writes for one; nothing else. */
std::optional<bool> boolean(const QVariant &value)
{
    // The spelling must match exactly: "True", "1" and the number 1 all give none, and the
    // caller's default applies.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isText(value)) {
        if (value.toString() == u"true")
            return true;
        if (value.toString() == u"false")
            return false;
    }
    return std::nullopt;
}

std::optional<double> number(const QVariant &value)
{
    if (isNumber(value))
        return value.toDouble();
    if (isText(value)) {
        bool ok = false;
        // QString parses in the C locale, so "0.5" is accepted and "0,5" is not, whatever the
        // user's locale.
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

std::optional<qint64> integer(const QVariant &value)
{
    // Text is tried as an integer first, because a double cannot hold every whole number above
    // 2^53. "3.7" fails here and is cut to 3 below.
    if (isText(value)) {
        bool ok = false;
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return parsed;
    }
    // Converting a double outside the range of `qint64` is undefined; the bound lies just under
    // its maximum of about 9.22e18, and infinity and NaN are excluded first.
    if (const auto real = number(value); real && std::isfinite(*real) && std::abs(*real) < 9.2e18)
        return qint64(*real);
    return std::nullopt;
}
} // namespace

float EngineSettings::clampVolume(float volume)
{
    // Written as a negation because comparisons with NaN are false: `volume < 0` would let NaN
    // through.
    if (!(volume >= 0))
        return 0;
    return volume > 1 ? 1 : volume;
}

QVariantHash EngineSettings::storedValues(QSettings &settings)
{
    QVariantHash stored;
    // A new setting must be added to this list too, otherwise `load` never passes it to
    // `fromStored`. Absent keys are left out of the hash, so a missing value can be told from a
    // stored one.
    for (const char *key : {sourceIDKey, targetLanguageKey, sourceLanguageKey, voiceKey, uiLanguageKey,
             dimmingEnabledKey, sourceAudioMutedKey, volumeKey, volumeScaleVersionKey, completedSessionCountKey,
             totalTranslationSecondsKey, lastSessionAtKey, sessionHistoryKey}) {
        if (settings.contains(QLatin1String(key)))
            stored.insert(QLatin1String(key), settings.value(QLatin1String(key)));
    }
    return stored;
}

EngineSettings EngineSettings::load(QSettings &settings)
{
    bool migrated = false;
    EngineSettings loaded = fromStored(storedValues(settings), &migrated);
    if (loaded.unreadableHistoryRecords > 0) {
        const QString line = QStringLiteral("settings: %1 unreadable session records left out of the history");
        qCWarning(lcEngine).noquote() << line.arg(loaded.unreadableHistoryRecords);
    }
    // Both values belong together: without the version, the next start would divide again and turn
    // 0.2 into 0.04.
    if (migrated) {
        settings.setValue(volumeKey, loaded.volume);
        settings.setValue(volumeScaleVersionKey, 2);
    }
    return loaded;
}

EngineSettings EngineSettings::fromStored(const QVariantHash &stored, bool *migrated)
{
    const auto value = [&stored](const char *key) { return stored.value(QLatin1String(key)); };
    EngineSettings loaded;
    loaded.sourceID = text(value(sourceIDKey), loaded.sourceID);
    loaded.targetLanguage = text(value(targetLanguageKey), loaded.targetLanguage);
    loaded.sourceLanguage = text(value(sourceLanguageKey), loaded.sourceLanguage);
    loaded.voice = text(value(voiceKey), loaded.voice);
    const QVariant uiLang = value(uiLanguageKey);
    // Russian is the result for a missing value and for anything other than exactly "en".
    loaded.uiLanguage = isText(uiLang) && uiLang.toString() == u"en" ? UILanguage::en : UILanguage::ru;
    loaded.dimmingEnabled = boolean(value(dimmingEnabledKey)).value_or(true);
    loaded.sourceAudioMuted = boolean(value(sourceAudioMutedKey)).value_or(false);

    // This is unity gain on the old scale. With nothing stored the version is missing too, so the
    // migration below turns it into 0.2.
    float volume = 1.0f;
    if (stored.contains(QLatin1String(volumeKey))) {
        if (const auto storedVolume = number(value(volumeKey)))
            volume = float(*storedVolume);
    }
    // The old scale had unity gain at 1.0, the current one at 0.2: divide once so loudness is kept.
    const bool migrate = integer(value(volumeScaleVersionKey)).value_or(0) <= 1;
    // A missing or unreadable version counts as 0 and therefore as the old scale: a stored 0.5
    // becomes 0.1.
    if (migrate)
        volume = clampVolume(volume / 5);
    if (migrated)
        *migrated = migrate;
    // Needed for volumes that were not migrated: 1.4 stored with version 2 becomes 1.
    loaded.volume = clampVolume(volume);

    loaded.completedSessionCount = integer(value(completedSessionCountKey)).value_or(0);
    loaded.totalTranslationSeconds = number(value(totalTranslationSecondsKey)).value_or(0);
    const QVariant last = value(lastSessionAtKey);
    // A date kept as text is not parsed, and `lastSessionAt` then stays invalid.
    if (last.typeId() == QMetaType::QDateTime && last.toDateTime().isValid())
        loaded.lastSessionAt = last.toDateTime().toUTC();

    const QVariant history = value(sessionHistoryKey);
    if (history.typeId() == QMetaType::QByteArray) {
        // If decoding yields no list, the history stays empty. The count of unreadable records
        // goes straight into the result, where `load` finds it for its log line.
        if (auto records
            = TranslationSessionRecord::decodeHistory(history.toByteArray(), &loaded.unreadableHistoryRecords))
            loaded.sessionHistory = std::move(*records);
    }
    return loaded;
}
