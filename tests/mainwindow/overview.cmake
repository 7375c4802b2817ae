# The dashboard's shared figures: durations, relative dates and day labels through ICU, the
# twelve calendar days of the chart in a given time zone.
quenlith_add_test(NAME test_dashboardfigures SOURCES ${CMAKE_CURRENT_LIST_DIR}/DashboardFiguresTest.cpp
                  LIBS quenlith_mainwindow TIMEOUT 60)
