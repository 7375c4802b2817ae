#include "mainwindow/OverviewQmlTypes.h"

#include "mainwindow/DailyUsageChart.h"
#include "mainwindow/DailyUsagePoint.h"
#include "mainwindow/DashboardPageModel.h"
#include "mainwindow/OverviewModel.h"
#include "mainwindow/StatisticsModel.h"

#include <QQmlEngine>

#include <mutex>

// Outside any namespace: the macro declares the resource initialiser with external linkage. The
// QML files live in this static library's resources, which the linker keeps only when named.
static void initOverviewResources()
{
    Q_INIT_RESOURCE(overview);
}

void registerOverviewQmlTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        initOverviewResources();
        qRegisterMetaType<DailyUsagePoint>();
        const char *uri = "Quenlith";
        qmlRegisterUncreatableType<DashboardPageModel>(
            uri, 1, 0, "DashboardPageModel", QStringLiteral("the base of the page models"));
        qmlRegisterType<OverviewModel>(uri, 1, 0, "OverviewModel");
        qmlRegisterType<StatisticsModel>(uri, 1, 0, "StatisticsModel");
        qmlRegisterType<DailyUsageChart>(uri, 1, 0, "DailyUsageChart");
    });
}
