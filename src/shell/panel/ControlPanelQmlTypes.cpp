#include "shell/panel/ControlPanelQmlTypes.h"

#include "shell/panel/ControlPanelController.h"
#include "shell/panel/PanelShadow.h"

#include <QQmlEngine>

#include <mutex>

// Outside any namespace: the macro declares the resource initialiser with external linkage. The
// QML files live in this static library's resources, which the linker keeps only when named.
static void initControlPanelResources()
{
    Q_INIT_RESOURCE(panel);
}

void registerControlPanelQmlTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        initControlPanelResources();
        qmlRegisterUncreatableType<ControlPanelController>(
            "Quenlith", 1, 0, "ControlPanelController", QStringLiteral("made by the program for each opening"));
        qmlRegisterType<PanelShadow>("Quenlith", 1, 0, "PanelShadow");
    });
}
