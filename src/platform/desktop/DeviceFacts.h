#pragma once

#include <QByteArray>
#include <QString>

/**
 * @brief What the profile page tells of this computer: its name as the user set it and the
 * operating system with its kernel.
 *
 * A plain value, usable on any thread; `current()` reads the system (a small file and `QSysInfo`)
 * each time it is called. Tests build values of their own.
 */
struct DeviceFacts {
    /** @brief The pretty host name, else the host name; empty when the system has neither. */
    QString computerName;
    /** @brief For example "Debian GNU/Linux 12 (bookworm) · Linux 6.1.0-18-amd64". */
    QString systemVersion;

    friend bool operator==(const DeviceFacts &, const DeviceFacts &) = default;

    /** @brief The facts of the running system, from /etc/machine-info and `QSysInfo`. */
    [[nodiscard]] static DeviceFacts current();

    /**
     * @brief The PRETTY_HOSTNAME of a machine-info file's text (environment-file syntax: one
     * KEY=VALUE a line, # comments, the value optionally in single or double quotes, backslash
     * escapes in double quotes); empty when the key is absent or blank.
     */
    [[nodiscard]] static QString prettyHostName(const QByteArray &machineInfo);

    /** @brief @p prettyName when it holds more than white space, else @p hostName. */
    [[nodiscard]] static QString computerNameFrom(const QString &prettyName, const QString &hostName);

    /** @brief "<product> · <Kernel> <version>", leaving out whatever part is empty. */
    [[nodiscard]] static QString systemVersionFrom(
        const QString &productName, const QString &kernelType, const QString &kernelVersion);
};
