/*
 * Keeps the user's choices in two places at once, the fields here and the shared QSettings object.
 * The constructor fills the fields from values already read; the setters then update both, most of
 * them through store(). The volume takes its own path: AudioOutputSettings signals it and
 * applyVolume() filters, clamps and passes it on. Writing the file is a separate step: save() asks
 * m_saver and, after a failure, books itself again through m_retry.
 */
#include "engine/StoredPreferences.h"

#include "engine/EngineLogging.h"
#include "engine/EngineSettings.h"

#include "platform/core/MainScheduler.h"
#include "platform/core/PropertyChange.h"

#include <QPointer>
#include <QSettings>

using namespace std::chrono_literals;

namespace {
// The warning in save() tells the user "every minute", so the two change together.
constexpr auto retryInterval = 60s;
} // namespace

StoredPreferences::StoredPreferences(
    QSettings &settings, const EngineSettings &stored, MainScheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_scheduler(scheduler)
{
    // The fields are set directly, not through the setters, so that loading neither writes the
    // values back nor signals a change.
    m_sourceID = stored.sourceID;
    m_targetLanguage = stored.targetLanguage;
    m_sourceLanguage = stored.sourceLanguage;
    m_voice = stored.voice;
    m_uiLanguage = stored.uiLanguage;
    m_dimmingEnabled = stored.dimmingEnabled;
    m_sourceAudioMuted = stored.sourceAudioMuted;
    m_outputSettings = new AudioOutputSettings(stored.volume, this);
    // Every new volume through volumeChanged, repeats removed, starting with the current one.
    connect(m_outputSettings, &AudioOutputSettings::volumeChanged, this, &StoredPreferences::applyVolume);
    // m_lastVolumeSeen is still empty here, so this call passes the repeat check and writes the
    // clamped volume to the settings.
    applyVolume(m_outputSettings->volume());
}

StoredPreferences::~StoredPreferences()
{
    m_retry.cancel();
}

template<typename T>
void StoredPreferences::store(
    T &field, const T &value, const char *key, const QVariant &stored, void (StoredPreferences::*notify)())
{
    // Written before the field changes, so that a slot run by the notify signal already finds the
    // new value in the settings.
    m_settings.setValue(key, stored);
    changeProperty(this, field, value, notify);
}

void StoredPreferences::setSourceID(const QString &id)
{
    m_sourceID = id;
    m_settings.setValue(EngineSettings::sourceIDKey, id);
}

void StoredPreferences::setTargetLanguage(const QString &language)
{
    store(m_targetLanguage, language, EngineSettings::targetLanguageKey, language,
        &StoredPreferences::targetLanguageChanged);
}

void StoredPreferences::setSourceLanguage(const QString &language)
{
    store(m_sourceLanguage, language, EngineSettings::sourceLanguageKey, language,
        &StoredPreferences::sourceLanguageChanged);
}

void StoredPreferences::setVoice(const QString &voice)
{
    store(m_voice, voice, EngineSettings::voiceKey, voice, &StoredPreferences::voiceChanged);
}

void StoredPreferences::setUiLanguage(UILanguage language)
{
    // The field keeps the enum, while the settings get its raw value; this is why store() takes
    // the two separately.
    store(m_uiLanguage, language, EngineSettings::uiLanguageKey, rawValue(language),
        &StoredPreferences::uiLanguageChanged);
}

void StoredPreferences::setDimmingEnabled(bool enabled)
{
    store(m_dimmingEnabled, enabled, EngineSettings::dimmingEnabledKey, enabled,
        &StoredPreferences::dimmingEnabledChanged);
}

void StoredPreferences::setSourceAudioMuted(bool muted)
{
    store(m_sourceAudioMuted, muted, EngineSettings::sourceAudioMutedKey, muted,
        &StoredPreferences::sourceAudioMutedChanged);
}

void StoredPreferences::applyVolume(float volume)
{
    // The same volume twice in a row is stored and applied once; not-a-number never equals itself.
    if (m_lastVolumeSeen && *m_lastVolumeSeen == volume)
        return;
    // The unclamped volume is remembered, as the next one is compared before clamping: two
    // different volumes that clamp to the same value are both stored and signalled. It is set
    // before the signal, so a slot that sends the same volume back stops at the check above.
    m_lastVolumeSeen = volume;
    const float clamped = EngineSettings::clampVolume(volume);
    m_settings.setValue(EngineSettings::volumeKey, clamped);
    Q_EMIT volumeApplied(clamped);
}

void StoredPreferences::save()
{
    // A save from outside takes the place of the waiting retry, so at most one is pending. After a
    // successful write m_retry stays empty.
    m_retry.cancel();
    m_retry = WorkItem();
    // The outcomes that return need no retry; the two that break go on to book one below.
    switch (m_saver.save()) {
    case SettingsSaver::Outcome::written:
        return;
    case SettingsSaver::Outcome::writtenAgain:
        qCInfo(lcEngine).noquote() << QStringLiteral("settings: written to %1 again").arg(m_settings.fileName());
        return;
    case SettingsSaver::Outcome::failed:
        qCWarning(lcEngine).noquote() << QStringLiteral(
            "settings: could not write %1 (%2): kept in memory and tried again every minute")
                                             .arg(m_settings.fileName(), m_saver.failureReason());
        break;
    case SettingsSaver::Outcome::stillFailing:
        break;
    }
    // A recorded session waits in memory only until the disk takes it, not until the next session.
    QPointer<StoredPreferences> self(this);
    // The retry is save() itself, so each failure books the next: after failures at 0 s and 60 s
    // the third try comes at 120 s.
    m_retry = m_scheduler.asyncAfter(retryInterval, [self] {
        if (self)
            self->save();
    });
}
