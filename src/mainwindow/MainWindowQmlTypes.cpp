/*
 * Makes the main window's QML content loadable. One guarded call links in the resources, runs the
 * registrations for the backdrops, the overview and the plans, then adds the window's own types to
 * the module Quenlith 1.0. The view's address points into those resources, so registration has to
 * come before the view is loaded.
 */
#include "mainwindow/MainWindowQmlTypes.h"

#include "mainwindow/MainWindowModel.h"
#include "mainwindow/auth/AuthGlassCard.h"
#include "mainwindow/auth/AuthViewModel.h"
#include "mainwindow/dashboard/BackdropQmlTypes.h"
#include "mainwindow/dashboard/DashboardModel.h"
#include "mainwindow/dashboard/RadialGlow.h"
#include "mainwindow/pages/OverviewQmlTypes.h"
#include "mainwindow/pages/PlansQmlTypes.h"

#include <QQmlEngine>

#include <mutex>

// Outside any namespace: the macro declares the resource initialiser with external linkage. The
// QML files live in this static library's resources, which the linker keeps only when named.
static void initMainWindowResources()
{
    Q_INIT_RESOURCE(mainwindow);
    Q_INIT_RESOURCE(auth);
    Q_INIT_RESOURCE(dashboard);
}

void registerMainWindowQmlTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        initMainWindowResources();
        registerBackdropQmlTypes();
        registerOverviewQmlTypes();
        registerPlansQmlTypes();
        const char *uri = "Quenlith";
        const QString madeByTheWindow = QStringLiteral("made by the main window");
        // QML can name an uncreatable type and use its properties, but creating one there fails
        // with this text; the instances come from C++.
        qmlRegisterUncreatableType<MainWindowModel>(uri, 1, 0, "MainWindowModel", madeByTheWindow);
        qmlRegisterUncreatableType<AuthViewModel>(uri, 1, 0, "AuthViewModel", madeByTheWindow);
        qmlRegisterType<RadialGlow>(uri, 1, 0, "RadialGlow");
        qmlRegisterType<AuthGlassCard>(uri, 1, 0, "AuthGlassCard");
        qmlRegisterType<DashboardModel>(uri, 1, 0, "DashboardModel");
    });
}

QUrl mainWindowViewUrl()
{
    return QUrl(QStringLiteral("qrc:/quenlith/mainwindow/MainWindowView.qml"));
}
