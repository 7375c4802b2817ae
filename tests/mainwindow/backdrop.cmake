# The main window's drawn backdrops: frames rendered into images and read back at the places their
# geometry puts each stroke and dot.
quenlith_add_test(NAME test_backdrop SOURCES ${CMAKE_CURRENT_LIST_DIR}/BackdropTest.cpp LIBS quenlith_mainwindow
                  TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
# The same items on a Qt Quick window: frame requests only while seen, the clock's time, no clicks.
quenlith_add_test(NAME test_backdrop_items SOURCES ${CMAKE_CURRENT_LIST_DIR}/BackdropItemsTest.cpp
                  LIBS quenlith_mainwindow TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
