# The updater: version comparison, the feed, its network source and the controller's schedule.
quenlith_add_test(NAME test_appversion SOURCES AppVersionTest.cpp LIBS quenlith_platform TIMEOUT 30)
quenlith_add_test(NAME test_updatefeed SOURCES UpdateFeedTest.cpp LIBS quenlith_platform TIMEOUT 30)
quenlith_add_test(NAME test_updatercontroller SOURCES UpdaterControllerTest.cpp LIBS quenlith_platform TIMEOUT 30)
# Serves its feeds from a QTcpServer on 127.0.0.1.
quenlith_add_test(NAME test_updatefeedsource SOURCES NetworkUpdateFeedSourceTest.cpp LIBS quenlith_platform TIMEOUT 60)
