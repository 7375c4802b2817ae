/*
 * Makes two painted item classes creatable from QML under one URI; the once guard makes a
 * concurrent second caller wait until registration has finished.
 */
#include "mainwindow/dashboard/BackdropQmlTypes.h"

#include "mainwindow/auth/AuthSideSignalField.h"
#include "mainwindow/dashboard/DashboardBackground.h"

#include <QQmlEngine>

#include <mutex>

void registerBackdropQmlTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char *uri = "Quenlith";
        qmlRegisterType<AuthSideSignalField>(uri, 1, 0, "AuthSideSignalField");
        qmlRegisterType<DashboardBackground>(uri, 1, 0, "DashboardBackground");
    });
}
