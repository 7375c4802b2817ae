# The subscription, payments and profile pages and the update banner: their models on a real root
# and account manager over the local backend double, and the pages loaded offscreen.
quenlith_add_test(NAME test_plansmodels SOURCES PlansModelsTest.cpp PlansFixture.h
                  LIBS quenlith_mainwindow quenlith_backend_double TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
quenlith_add_test(NAME test_plansview SOURCES PlansViewTest.cpp PlansFixture.h
                  LIBS quenlith_mainwindow quenlith_backend_double TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
