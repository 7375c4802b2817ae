#pragma once

#include "engine/SessionOverlay.h"

/** @brief An overlay that shows nothing: the model's overlay until the shell installs its own. */
class NullSessionOverlay final : public SessionOverlay
{
public:
    void show(AppState &) override { }
    void hide() override { }
};
