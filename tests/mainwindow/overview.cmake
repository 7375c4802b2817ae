# The dashboard's shared figures: durations, relative dates and day labels through ICU, the
# twelve calendar days of the chart in a given time zone.
quenlith_add_test(NAME test_dashboardfigures SOURCES ${CMAKE_CURRENT_LIST_DIR}/DashboardFiguresTest.cpp
                  LIBS quenlith_mainwindow TIMEOUT 60)
# The overview's and the statistics page's models on the engine model's doubles, manual clock and
# queue; the pages' days in the test's time zone unless a test sets another.
quenlith_add_test(NAME test_overviewmodels SOURCES ${CMAKE_CURRENT_LIST_DIR}/OverviewModelTest.cpp
                  LIBS quenlith_mainwindow TIMEOUT 60 ENVIRONMENT TZ=UTC)
# The statistics chart painted into an image and read back where its layout puts each bar.
quenlith_add_test(NAME test_dailyusagechart SOURCES ${CMAKE_CURRENT_LIST_DIR}/DailyUsageChartTest.cpp
                  LIBS quenlith_mainwindow TIMEOUT 60 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
# Both pages in the real main window, offscreen, on the model's doubles and the local backend double.
quenlith_add_test(NAME test_overviewpages SOURCES ${CMAKE_CURRENT_LIST_DIR}/OverviewPagesViewTest.cpp
                  LIBS quenlith_mainwindow quenlith_backend_double TIMEOUT 120
                  ENVIRONMENT QT_QPA_PLATFORM=offscreen TZ=UTC)
