#pragma once

#include <QString>

#include <functional>

/**
 * @brief Shows the updater's own small dialogs (the result of a check the user started) and
 * reports the user's answer.
 *
 * Called on the GUI thread; `done` is called once on the GUI thread when the dialog closes, unless
 * the driver is destroyed first. A new dialog replaces one still open, whose `done` then reports
 * false.
 */
class UpdateUserDriver
{
public:
    /** @brief The texts of one dialog, already in the user's language. */
    struct Dialog {
        QString title;
        QString text;
        /** @brief The button that accepts (opens the download page, or only closes). */
        QString acceptButton;
        /** @brief The button that declines; empty for a dialog with one button. */
        QString rejectButton;
    };
    /** @brief True when the user pressed the accepting button. */
    using Done = std::function<void(bool accepted)>;

    virtual ~UpdateUserDriver() = default;

    virtual void show(const Dialog &dialog, Done done) = 0;
};
