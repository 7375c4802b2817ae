/*
 * Makes the overlay's bundled resources and two C++ types known to QML, doing the work once per
 * process.
 */
#include "shell/overlay/OverlayQmlTypes.h"

#include "shell/overlay/OverlayController.h"
#include "shell/overlay/VignetteView.h"

#include <QQmlEngine>

#include <mutex>

// Outside any namespace: the macro declares the resource initialiser with external linkage.
static void initOverlayResources()
{
    // Resources linked in from a static library are not registered without this explicit call.
    Q_INIT_RESOURCE(overlay);
}

void registerOverlayQmlTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        initOverlayResources();
        qmlRegisterType<VignetteView>("Quenlith", 1, 0, "VignetteView");
        qmlRegisterUncreatableType<OverlayController>(
            "Quenlith", 1, 0, "OverlayController", QStringLiteral("made by the program"));
    });
}
