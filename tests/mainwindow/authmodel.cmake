# The sign-in screen's model on the real account manager and the local backend double.
quenlith_add_test(NAME test_authviewmodel SOURCES AuthViewModelTest.cpp
                  LIBS quenlith_mainwindow quenlith_backend_double TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
