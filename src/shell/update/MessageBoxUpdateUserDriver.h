#pragma once

#include "platform/update/UpdateUserDriver.h"

#include <QMessageBox>
#include <QPointer>

#include <memory>

/**
 * @brief The updater's dialogs as a non-modal QMessageBox on top of the desktop.
 *
 * GUI thread only. Owns the one open message box; destroying the driver closes it without
 * reporting an answer.
 */
class MessageBoxUpdateUserDriver final : public UpdateUserDriver
{
public:
    MessageBoxUpdateUserDriver() = default;
    ~MessageBoxUpdateUserDriver() override;
    MessageBoxUpdateUserDriver(const MessageBoxUpdateUserDriver &) = delete;
    MessageBoxUpdateUserDriver &operator=(const MessageBoxUpdateUserDriver &) = delete;

    void show(const Dialog &dialog, Done done) override;

    /** @brief The open message box, if any (for tests and for raising it again). */
    [[nodiscard]] QMessageBox *currentBox() const { return m_box; }

private:
    QPointer<QMessageBox> m_box;
    std::shared_ptr<Done> m_pending;
};
