# The main window's root and its sign-in screen, offscreen, on the model's doubles and the local
# backend double.
quenlith_add_test(NAME test_mainwindowview SOURCES MainWindowViewTest.cpp
                  LIBS quenlith_mainwindow quenlith_backend_double TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
# The same on the test desktop, with the pointer and the keys going through the X server.
add_test(NAME test_mainwindowview_x11 COMMAND test_mainwindowview)
set_tests_properties(test_mainwindowview_x11 PROPERTIES TIMEOUT 180 LABELS services RESOURCE_LOCK x11_client_list
                     ENVIRONMENT QT_QPA_PLATFORM=xcb)
