#pragma once

#include "engine/AudioOutputSettings.h"
#include "engine/Localization.h"

#include "platform/core/SettingsSaver.h"
#include "platform/core/WorkItem.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

class MainScheduler;
struct EngineSettings;
class QSettings;

/**
 * @brief The user's stored choices: the source, the two languages, the voice, the interface
 * language, dimming, muting the source, and the volume; and the writing of the settings file, with
 * its retry every minute while the disk refuses it.
 *
 * Every setter stores its value, also when it is the same, as every setting is written on each
 * set; the change signal follows only a change. `volumeApplied` tells the clamped volume once per
 * new volume, starting with the stored one.
 *
 * Ownership: owned by `AppState`; borrows the settings and the scheduler, which outlive it; owns
 * the output settings object (a child). Thread affinity: the GUI thread only.
 */
class StoredPreferences : public QObject
{
    Q_OBJECT

public:
    /** @brief Starts from @p stored, as read from @p settings. */
    StoredPreferences(
        QSettings &settings, const EngineSettings &stored, MainScheduler &scheduler, QObject *parent = nullptr);
    ~StoredPreferences() override;

    [[nodiscard]] QString sourceID() const { return m_sourceID; }
    [[nodiscard]] QString targetLanguage() const { return m_targetLanguage; }
    [[nodiscard]] QString sourceLanguage() const { return m_sourceLanguage; }
    [[nodiscard]] QString voice() const { return m_voice; }
    [[nodiscard]] UILanguage uiLanguage() const { return m_uiLanguage; }
    [[nodiscard]] bool dimmingEnabled() const { return m_dimmingEnabled; }
    [[nodiscard]] bool sourceAudioMuted() const { return m_sourceAudioMuted; }
    [[nodiscard]] AudioOutputSettings *outputSettings() const { return m_outputSettings; }
    [[nodiscard]] QSettings &settings() const { return m_settings; }

    /** @brief Stores @p id; no signal: the model decides what a new source means. */
    void setSourceID(const QString &id);
    void setTargetLanguage(const QString &language);
    void setSourceLanguage(const QString &language);
    void setVoice(const QString &voice);
    void setUiLanguage(UILanguage language);
    void setDimmingEnabled(bool enabled);
    void setSourceAudioMuted(bool muted);

    /**
     * @brief Writes the settings to disk now: these and whatever else changed in the same settings
     * object. The first write that fails is logged, with why it may have failed, the next ones not
     * until one succeeds again; what was not written stays in memory and is tried again every
     * minute (and with every save) until it is written.
     */
    void save();

Q_SIGNALS:
    void targetLanguageChanged();
    void sourceLanguageChanged();
    void voiceChanged();
    void uiLanguageChanged();
    void dimmingEnabledChanged();
    void sourceAudioMutedChanged();
    /** @brief A new volume, clamped, stored and to be applied to a playing session. */
    void volumeApplied(float volume);

private:
    /**
     * Puts @p value into @p field and writes @p stored under @p key, also when the value is the
     * same; emits @p notify when the value changed.
     */
    template<typename T>
    void store(T &field, const T &value, const char *key, const QVariant &stored, void (StoredPreferences::*notify)());
    void applyVolume(float volume);

    QSettings &m_settings;
    MainScheduler &m_scheduler;
    SettingsSaver m_saver {m_settings};
    WorkItem m_retry;

    QString m_sourceID;
    QString m_targetLanguage;
    QString m_sourceLanguage;
    QString m_voice;
    UILanguage m_uiLanguage = UILanguage::ru;
    bool m_dimmingEnabled = true;
    bool m_sourceAudioMuted = false;
    AudioOutputSettings *m_outputSettings = nullptr;
    std::optional<float> m_lastVolumeSeen;
};
