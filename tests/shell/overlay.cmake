# The session overlay's controller and vignette on the model's doubles, offscreen.
quenlith_add_test(NAME test_overlay SOURCES OverlayControllerTest.cpp OverlayTestSupport.h LIBS quenlith_shell
                  TIMEOUT 60 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
# The same overlay on the test desktop, with real clicks; it maps windows above everything and
# moves the pointer, so it takes the client-list lock of the other X tests.
# What assistive technologies read of the island goes through the journey's AT-SPI driver.
quenlith_add_test(NAME test_overlay_x11
                  SOURCES OverlayX11Test.cpp OverlayTestSupport.h ${CMAKE_SOURCE_DIR}/tests/journey/AccessibilityDriver.cpp
                          ${CMAKE_SOURCE_DIR}/tests/journey/AccessibilityDriver.h
                  LIBS quenlith_shell LABELS services TIMEOUT 90 ENVIRONMENT QT_QPA_PLATFORM=xcb)
set_tests_properties(test_overlay_x11 PROPERTIES RESOURCE_LOCK x11_client_list)
target_compile_definitions(test_overlay_x11 PRIVATE
  QUENLITH_MONITOR_SPLIT="${CMAKE_SOURCE_DIR}/tests/tools/monitor-split/monitor-split"
  QUENLITH_ATSPI_DRIVER="${CMAKE_SOURCE_DIR}/tests/journey/atspi-driver")
# The overlay while the compositing manager quits and comes back, on an X server and a picom the
# test starts for itself (the shared desktop's compositor stays untouched).
quenlith_add_test(NAME test_overlay_compositor SOURCES OverlayCompositorTest.cpp OverlayTestSupport.h
                  LIBS quenlith_shell LABELS services TIMEOUT 60)
