#pragma once

#include "platform/core/UrlOpener.h"

#include <QList>

/**
 * @brief Opens nothing: records each address it is handed and answers as the test sets (the
 * desktop accepts by default). GUI thread only; owned by the test.
 */
class FakeUrlOpener final : public UrlOpener
{
public:
    bool open(const QUrl &url) override;

    QList<QUrl> opened;
    bool succeeds = true;
};
