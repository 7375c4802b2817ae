#pragma once

#include "account/SupabaseAuthManager.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The account manager as the views name it. The account knows nothing of QML, so the windows'
// module declares it; the program makes the one manager.
struct SupabaseAuthManagerForeign {
    Q_GADGET
    QML_FOREIGN(SupabaseAuthManager)
    QML_NAMED_ELEMENT(SupabaseAuthManager)
    QML_UNCREATABLE("made by the program")
};
