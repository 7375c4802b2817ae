#pragma once

#include "platform/core/UrlOpener.h"

/** @brief Opens addresses through QDesktopServices (xdg-open or the desktop portal). Stateless. */
class DesktopUrlOpener final : public UrlOpener
{
public:
    bool open(const QUrl &url) override;
};
