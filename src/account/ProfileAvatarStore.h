#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

/**
 * @brief The local profile picture: chosen by the user, cropped to its largest centred square,
 * drawn at 512 x 512 and kept as one PNG file on this computer only.
 *
 * GUI thread only. `shared()` keeps the file at $XDG_DATA_HOME/Quenlith/profile-avatar.png
 * (default ~/.local/share) and asks with a modal file dialog; tests build their own store with
 * another file, a picker that returns a path and a beep they can count.
 */
class ProfileAvatarStore : public QObject
{
    Q_OBJECT
    /** @brief The stored picture; a null image when there is none. */
    Q_PROPERTY(QImage image READ image NOTIFY imageChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)

public:
    /** @brief Returns the chosen file's path, or an empty text when the user cancelled. */
    using Picker = std::function<QString()>;
    using Beep = std::function<void()>;

    /** @brief Loads the picture from @p filePath at once (none when absent or unreadable). */
    ProfileAvatarStore(QString filePath, Picker picker, Beep beep, QObject *parent = nullptr);

    /** @brief The process's store; needs a QApplication for its dialog. */
    static ProfileAvatarStore &shared();
    /** @brief $XDG_DATA_HOME/Quenlith/profile-avatar.png. */
    [[nodiscard]] static QString defaultFilePath();
    /** @brief The Russian file dialog with the PNG, JPEG, HEIC and TIFF filter; modal. */
    [[nodiscard]] static QString runChooserDialog();

    [[nodiscard]] QImage image() const { return m_image; }
    [[nodiscard]] bool hasImage() const { return !m_image.isNull(); }
    [[nodiscard]] const QString &filePath() const { return m_filePath; }

    /**
     * @brief Asks for a picture and stores it. A cancel, an unreadable file or an empty picture
     * change nothing silently; a folder or file that cannot be written beeps and changes nothing.
     */
    Q_INVOKABLE void chooseImage();

    /** @brief The largest centred square of @p image drawn at 512 x 512, as PNG; none for an empty picture. */
    [[nodiscard]] static std::optional<QByteArray> squarePNG(const QImage &image);

    static constexpr int side = 512;

Q_SIGNALS:
    void imageChanged();

private:
    QString m_filePath;
    Picker m_picker;
    Beep m_beep;
    QImage m_image;
};
