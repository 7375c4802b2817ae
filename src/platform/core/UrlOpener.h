#pragma once

#include <QUrl>

/**
 * @brief Hands an address to the desktop's default browser. Called on the GUI thread.
 */
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;

    /** @brief Opens @p url; false when the desktop refused. */
    virtual bool open(const QUrl &url) = 0;
};
