#pragma once

#include <QString>

/** @brief A failure of the application-audio capture: an English text, also its description. */
class CaptureError
{
public:
    explicit CaptureError(QString message)
        : m_message(std::move(message))
    { }
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] const QString &localizedDescription() const { return m_message; }

private:
    QString m_message;
};
