# The island: its rules and texts, the waveform's history and bars, the session time and the
# volume popover's dismissal on a manual clock, and its QML on the real model over its doubles
# (offscreen).
quenlith_add_test(NAME test_island SOURCES IslandViewTest.cpp LIBS quenlith_shell TIMEOUT 120
                  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
# The frame clock the island's marks share (offscreen).
quenlith_add_test(NAME test_island_frames SOURCES FrameTickerTest.cpp LIBS quenlith_shell TIMEOUT 30
                  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
