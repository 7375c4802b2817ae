#include "shell/overlay/IslandQmlTypes.h"

#include "engine/AudioMeterState.h"
#include "engine/AudioOutputSettings.h"

#include "shell/overlay/IslandModel.h"
#include "shell/overlay/IslandTooltip.h"
#include "shell/overlay/SessionTimerView.h"
#include "shell/overlay/VolumeHoverControl.h"
#include "shell/overlay/WaveformView.h"

#include <QQmlEngine>

#include <mutex>

// Outside any namespace: the macro declares the resource initialiser with external linkage. The
// QML files live in this static library's resources, which the linker keeps only when named.
static void initIslandResources()
{
    Q_INIT_RESOURCE(overlay);
}

void registerIslandQmlTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        initIslandResources();
        const char *uri = "Quenlith";
        qmlRegisterType<IslandModel>(uri, 1, 0, "IslandModel");
        qmlRegisterType<WaveformView>(uri, 1, 0, "WaveformView");
        const QString madeByModel = QStringLiteral("made by its island model");
        qmlRegisterUncreatableType<SessionTimerView>(uri, 1, 0, "SessionTimerView", madeByModel);
        qmlRegisterUncreatableType<VolumeHoverControl>(uri, 1, 0, "VolumeHoverControl", madeByModel);
        qmlRegisterUncreatableType<IslandTooltip>(uri, 1, 0, "IslandTooltip", madeByModel);
        const QString madeByState = QStringLiteral("made by the model");
        qmlRegisterUncreatableType<AudioMeterState>(uri, 1, 0, "AudioMeterState", madeByState);
        qmlRegisterUncreatableType<AudioOutputSettings>(uri, 1, 0, "AudioOutputSettings", madeByState);
    });
}
