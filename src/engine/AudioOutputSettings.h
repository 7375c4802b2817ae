#pragma once

#include <QObject>

/**
 * @brief The playback volume of the translation, 0 to 1 (0.2 is unity gain), as a property whose
 * change signal views and the model follow.
 *
 * Owned by `AppState` for the life of the process; the island's volume control writes it and the
 * model, connected to `volumeChanged`, stores and applies every new value. GUI thread only. The
 * property holds what was written, unclamped: the model clamps what it stores and applies.
 */
class AudioOutputSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float volume READ volume WRITE setVolume NOTIFY volumeChanged)

public:
    explicit AudioOutputSettings(float volume, QObject *parent = nullptr);

    [[nodiscard]] float volume() const { return m_volume; }
    void setVolume(float volume);

Q_SIGNALS:
    void volumeChanged(float volume);

private:
    float m_volume;
};
