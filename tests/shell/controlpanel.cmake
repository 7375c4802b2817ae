# The control panel's view and its controller, offscreen, on the model's doubles and the local
# backend double.
quenlith_add_test(NAME test_controlpanelview SOURCES ControlPanelViewTest.cpp
                  LIBS quenlith_shell quenlith_backend_double TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
