#pragma once

#include "platform/sound/PulseConnection.h"

#include <QString>

#include <vector>

/** @brief Test-side control of the private test sound server. Used from the test's thread. */
class PulseTestServer
{
public:
    PulseTestServer();
    [[nodiscard]] bool ready() const { return m_ready; }
    [[nodiscard]] PulseConnection &connection() { return m_connection; }

    [[nodiscard]] QString defaultSource();
    /** @brief True when pipewire-pulse serves the test server. */
    [[nodiscard]] bool isPipeWire();
    bool setDefaultSource(const QString &name);
    [[nodiscard]] uint32_t loadModule(const QString &name, const QString &argument);
    bool unloadModule(uint32_t index);

    /** @brief Records @p seconds of float mono 48 kHz from @p source (blocking). */
    [[nodiscard]] static std::vector<float> record(const QString &source, double seconds);

private:
    PulseConnection m_connection;
    bool m_ready = false;
};
