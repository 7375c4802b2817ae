#pragma once

/**
 * @brief Registers the dashboard's overview and statistics pages under the QML module "Quenlith"
 * 1.0: the page models `OverviewModel` and `StatisticsModel` (their base `DashboardPageModel` is
 * not creatable), the chart item `DailyUsageChart`, and the pages' QML files (`OverviewPage`,
 * `StatisticsPage`, `RecentActivityCard`), which live beside the main window's under
 * "qrc:/quenlith/mainwindow/".
 *
 * GUI thread, before a scene that uses them is loaded; once per process (later calls do nothing).
 */
void registerOverviewQmlTypes();
