#pragma once

#include "platform/update/UpdateFeed.h"

/**
 * @brief The questions and notices the updater sends to the program about showing an update.
 *
 * The updater calls these on the GUI thread, but an implementation should not rely on it: it
 * hops to the main queue before it changes state.
 */
class UpdaterDelegate
{
public:
    /** @brief How the check that found the update began. */
    struct CheckState {
        bool userInitiated = false;
    };

    virtual ~UpdaterDelegate() = default;

    /** @brief Whether the program can announce a scheduled update itself, without a dialog. */
    [[nodiscard]] virtual bool supportsGentleScheduledUpdateReminders() const = 0;
    /**
     * @brief Asked for a scheduled find when gentle reminders are supported: whether the updater's
     * own dialog should show it.
     */
    [[nodiscard]] virtual bool shouldHandleShowingScheduledUpdate(const UpdateFeed::Item &update) const = 0;
    /** @brief Told before an update is shown; @p handled says whether the updater's dialog shows it. */
    virtual void willHandleShowingUpdate(bool handled, const UpdateFeed::Item &update, CheckState state) = 0;
    /** @brief Told when the updater's dialog has put an update in front of the user. */
    virtual void didReceiveUserAttention(const UpdateFeed::Item &update) = 0;
    /** @brief Told when an update session that the updater's dialog showed ends. */
    virtual void willFinishUpdateSession() = 0;
};
