#include "mainwindow/pages/OverviewQmlTypes.h"

#include "mainwindow/dashboard/DailyUsagePoint.h"
#include "mainwindow/dashboard/DashboardPageModel.h"
#include "mainwindow/pages/DailyUsageChart.h"
#include "mainwindow/pages/OverviewModel.h"
#include "mainwindow/pages/StatisticsModel.h"

#include <QQmlEngine>

#include <mutex>

// Outside any namespace: the macro declares the resource initialiser with external linkage. The
// QML files live in this static library's resources, which the linker keeps only when named.
static void initOverviewResources()
{
    Q_INIT_RESOURCE(pages);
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
