#pragma once

#include "engine/AppState.h"
#include "engine/AudioMeterState.h"
#include "engine/AudioOutputSettings.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The engine's model and the state objects it hands out, as the views name them. The engine knows
// nothing of QML, so the design kit's module, the lowest one above it, declares them; the program
// makes every one of them.

struct AppStateForeign {
    Q_GADGET
    QML_FOREIGN(AppState)
    QML_NAMED_ELEMENT(AppState)
    QML_UNCREATABLE("made by the program")
};

struct AudioMeterStateForeign {
    Q_GADGET
    QML_FOREIGN(AudioMeterState)
    QML_NAMED_ELEMENT(AudioMeterState)
    QML_UNCREATABLE("made by the model")
};

struct AudioOutputSettingsForeign {
    Q_GADGET
    QML_FOREIGN(AudioOutputSettings)
    QML_NAMED_ELEMENT(AudioOutputSettings)
    QML_UNCREATABLE("made by the model")
};
