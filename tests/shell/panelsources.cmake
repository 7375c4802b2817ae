# The control panel's audio-source and language sections: their view models, the application icon
# lookup, and the sections' QML on the real model over its doubles (offscreen, software renderer).
quenlith_add_test(NAME test_panel_sources SOURCES SourceSectionsTest.cpp LIBS quenlith_shell TIMEOUT 120
                  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
