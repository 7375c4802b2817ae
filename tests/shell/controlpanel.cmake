# The control panel's view and its controller, offscreen, on the model's doubles and the local
# backend double.
quenlith_add_test(NAME test_controlpanelview SOURCES ControlPanelViewTest.cpp
                  LIBS quenlith_shell quenlith_backend_double TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
# The panel's shadow: its picture offscreen, and its window under a panel on the test desktop
# (picom compositing), where it maps managed windows and clicks: the client-list lock of the X tests.
quenlith_add_test(NAME test_panelshadow SOURCES PanelShadowTest.cpp LIBS quenlith_shell
                  LABELS services TIMEOUT 60 ENVIRONMENT QT_QPA_PLATFORM=xcb)
set_tests_properties(test_panelshadow PROPERTIES RESOURCE_LOCK x11_client_list)
