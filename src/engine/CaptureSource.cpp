/*
 * Derives a source's texts from its kind, reading the application record only for an application
 * source.
 */
#include "engine/CaptureSource.h"

QString CaptureSource::id() const
{
    switch (m_kind) {
    case Kind::microphone:
        return QStringLiteral("mic");
    case Kind::systemAudio:
        return QStringLiteral("system");
    case Kind::app:
        return m_app.id();
    }
    // Leaving out a default case lets compilers warn here when a kind is added.
    return {};
}

QString CaptureSource::sessionName() const
{
    switch (m_kind) {
    case Kind::microphone:
        return QStringLiteral("MICROPHONE");
    case Kind::systemAudio:
        return QStringLiteral("SYSTEM AUDIO");
    case Kind::app:
        return m_app.name.toUpper();
    }
    return {};
}
