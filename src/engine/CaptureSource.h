#pragma once

#include "engine/AppInfo.h"

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

/**
 * @brief What a session captures: the microphone, the whole system output (except this program's
 * own), or one application with its child processes. A plain value, usable on any thread.
 */
class CaptureSource
{
public:
    /** @brief In this order: the order of the available sources and of the hashing. */
    enum class Kind {
        microphone,
        systemAudio,
        app,
    };

    CaptureSource() = default;
    [[nodiscard]] static CaptureSource microphone() { return CaptureSource(Kind::microphone, {}); }
    [[nodiscard]] static CaptureSource systemAudio() { return CaptureSource(Kind::systemAudio, {}); }
    [[nodiscard]] static CaptureSource app(const AppInfo &info) { return CaptureSource(Kind::app, info); }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] bool isApp() const { return m_kind == Kind::app; }
    /** @brief The application of an `app` source; a default value for the other kinds. */
    [[nodiscard]] const AppInfo &appInfo() const { return m_app; }

    /** @brief "mic", "system" or "app:" + the decimal pid. */
    [[nodiscard]] QString id() const;
    /** @brief "MICROPHONE", "SYSTEM AUDIO" or the application's name in capitals: the session record's name. */
    [[nodiscard]] QString sessionName() const;

    friend bool operator==(const CaptureSource &a, const CaptureSource &b)
    {
        return a.m_kind == b.m_kind && (a.m_kind != Kind::app || a.m_app == b.m_app);
    }

private:
    CaptureSource(Kind kind, AppInfo app)
        : m_kind(kind)
        , m_app(std::move(app))
    { }

    Kind m_kind = Kind::microphone;
    AppInfo m_app;
};

inline size_t qHash(const CaptureSource &source, size_t seed = 0)
{
    if (source.isApp())
        return qHashMulti(seed, int(source.kind()), source.appInfo());
    return qHashMulti(seed, int(source.kind()));
}

Q_DECLARE_METATYPE(CaptureSource)
