/*
 * Keeps one square picture in memory and in a PNG file. The constructor loads the file;
 * chooseImage() takes a path from the picker, decodes it, has squarePNG() crop and scale it,
 * writes the bytes and only then replaces m_image and signals. Each failure returns before m_image
 * is touched, so the picture in memory stays as it was.
 */
#include "account/ProfileAvatarStore.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>

ProfileAvatarStore::ProfileAvatarStore(QString filePath, Picker picker, Beep beep, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
    , m_picker(std::move(picker))
    , m_beep(std::move(beep))
{
    QImage stored;
    // Loading into a local image leaves m_image null when the file is missing or unreadable.
    if (stored.load(m_filePath))
        m_image = stored;
}

ProfileAvatarStore &ProfileAvatarStore::shared()
{
    static ProfileAvatarStore *instance = new ProfileAvatarStore(
        defaultFilePath(), &ProfileAvatarStore::runChooserDialog, [] { QApplication::beep(); },
        QCoreApplication::instance());
    return *instance;
}

QString ProfileAvatarStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Quenlith/profile-avatar.png");
}

QString ProfileAvatarStore::runChooserDialog()
{
    // The widget dialog, because the platform dialogs have no place for the explanatory line.
    QFileDialog dialog(nullptr, QStringLiteral("Выберите фото профиля"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(QStringLiteral("Изображения (*.png *.jpg *.jpeg *.heic *.heif *.tif *.tiff)"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Выбрать"));
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
        auto *message = new QLabel(QStringLiteral("Изображение будет сохранено только на этом компьютере."), &dialog);
        message->setWordWrap(true);
        // rowCount() is the first free row index, so the line lands below the existing rows and
        // spans all columns.
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void ProfileAvatarStore::chooseImage()
{
    const QString chosen = m_picker ? m_picker() : QString();
    if (chosen.isEmpty())
        return;
    QImage picture;
    if (!picture.load(chosen))
        return;
    const auto png = squarePNG(picture);
    if (!png)
        return;
    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath())) {
        if (m_beep)
            m_beep();
        return;
    }
    // QSaveFile writes to a temporary file and swaps it in at commit(), so a failed write leaves
    // the earlier picture on disk.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(*png) != png->size() || !file.commit()) {
        if (m_beep)
            m_beep();
        return;
    }
    // Decoded from the bytes just written, so memory holds the 512-pixel square, not the chosen
    // original.
    QImage written;
    if (written.loadFromData(*png, "PNG")) {
        m_image = written;
        Q_EMIT imageChanged();
    }
}

std::optional<QByteArray> ProfileAvatarStore::squarePNG(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    if (w <= 0 || h <= 0)
        return std::nullopt;
    const int s = std::min(w, h);
    // Centres the square: 800 x 600 gives s = 600 and the source (100, 0, 600, 600). An odd
    // difference gives a half pixel, as 801 x 600 starts at 100.5.
    const QRectF source((w - s) / 2.0, (h - s) / 2.0, s, s);

    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    {
        QPainter painter(&square);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Source mode copies pixels with their alpha instead of blending them, so transparent
        // parts stay transparent.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setOpacity(1.0);
        painter.drawImage(QRectF(0, 0, side, side), image, source);
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !square.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}
