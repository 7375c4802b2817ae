# The session overlay's controller and vignette on the model's doubles, offscreen.
quenlith_add_test(NAME test_overlay SOURCES OverlayControllerTest.cpp OverlayTestSupport.h LIBS quenlith_shell
                  TIMEOUT 60 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
