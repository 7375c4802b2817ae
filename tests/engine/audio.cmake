quenlith_add_test(NAME test_audiochunker SOURCES AudioChunkerTest.cpp LIBS quenlith_engine TIMEOUT 60)
quenlith_add_test(NAME test_miccapturer SOURCES MicCapturerTest.cpp PulseTestServer.cpp LIBS quenlith_engine PkgConfig::PULSE_SIMPLE
                  LABELS services TIMEOUT 60)
quenlith_add_test(NAME test_audioplayer SOURCES AudioPlayerTest.cpp PulseTestServer.cpp LIBS quenlith_engine
                  PkgConfig::PULSE_SIMPLE LABELS services TIMEOUT 90)
