#include "platform/core/SettingsSaver.h"

#include <QFileInfo>
#include <QSettings>
#include <QStorageInfo>

namespace {
/** Room a rewrite needs besides the file's own size: QSettings writes a new copy beside it. */
constexpr qint64 rewriteMargin = 64 * 1024;
} // namespace

SettingsSaver::SettingsSaver(QSettings &settings)
    : m_settings(settings)
{ }

SettingsSaver::Outcome SettingsSaver::save()
{
    m_settings.sync();
    if (lastWriteFailed()) {
        ++m_failedSaves;
        return m_failedSaves == 1 ? Outcome::failed : Outcome::stillFailing;
    }
    const bool recovered = m_failedSaves > 0;
    m_failedSaves = 0;
    return recovered ? Outcome::writtenAgain : Outcome::written;
}

bool SettingsSaver::lastWriteFailed() const
{
    if (m_settings.status() == QSettings::NoError)
        return false;
    // The probe writes what the sync above left pending and has only that to report; with nothing
    // pending it finds the file as the sync left it and reports nothing.
    QSettings probe(m_settings.fileName(), m_settings.format());
    probe.sync();
    return probe.status() == QSettings::AccessError;
}

QString SettingsSaver::failureReason() const
{
    const QFileInfo file(m_settings.fileName());
    const QStorageInfo storage(file.absolutePath());
    if (storage.isValid() && storage.isReadOnly())
        return QStringLiteral("its file system is read-only");
    if (storage.isValid() && storage.bytesAvailable() < file.size() + rewriteMargin)
        return QStringLiteral("its disk is full");
    return QStringLiteral("the file or its folder cannot be written");
}
