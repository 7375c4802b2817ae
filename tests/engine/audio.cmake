quenlith_add_test(NAME test_audiochunker SOURCES AudioChunkerTest.cpp LIBS quenlith_engine TIMEOUT 60)
quenlith_add_test(NAME test_miccapturer SOURCES MicCapturerTest.cpp PulseTestServer.cpp LIBS quenlith_engine PkgConfig::PULSE_SIMPLE
                  LABELS services TIMEOUT 60)
quenlith_add_test(NAME test_audioplayer SOURCES AudioPlayerTest.cpp PulseTestServer.cpp LIBS quenlith_engine
                  PkgConfig::PULSE_SIMPLE LABELS services TIMEOUT 90)

add_executable(quenlith-tone-process ToneProcess.cpp)
target_link_libraries(quenlith-tone-process PRIVATE PkgConfig::PULSE_SIMPLE PkgConfig::PULSE)
quenlith_target_defaults(quenlith-tone-process)
quenlith_add_test(NAME test_appaudiocapturer SOURCES AppAudioCapturerTest.cpp PulseTestServer.cpp LIBS quenlith_engine
                  PkgConfig::PULSE_SIMPLE LABELS services TIMEOUT 120)
add_dependencies(test_appaudiocapturer quenlith-tone-process quenlith-capture-guard)
target_compile_definitions(test_appaudiocapturer PRIVATE TONE_PROCESS="$<TARGET_FILE:quenlith-tone-process>"
                           GUARD_PROGRAM="$<TARGET_FILE:quenlith-capture-guard>")

add_executable(quenlith-muted-capture MutedCaptureProcess.cpp)
target_link_libraries(quenlith-muted-capture PRIVATE quenlith_engine)
quenlith_target_defaults(quenlith-muted-capture)
quenlith_add_test(NAME test_captureguard SOURCES CaptureGuardTest.cpp PulseTestServer.cpp LIBS quenlith_engine
                  PkgConfig::PULSE_SIMPLE LABELS services TIMEOUT 60)
add_dependencies(test_captureguard quenlith-tone-process quenlith-muted-capture quenlith-capture-guard)
target_compile_definitions(test_captureguard PRIVATE TONE_PROCESS="$<TARGET_FILE:quenlith-tone-process>"
                           MUTED_CAPTURE_PROCESS="$<TARGET_FILE:quenlith-muted-capture>"
                           GUARD_PROGRAM="$<TARGET_FILE:quenlith-capture-guard>")

# These tests play into and record from the one shared test server: never two at a time.
set_tests_properties(test_miccapturer test_audioplayer test_appaudiocapturer test_captureguard
                     PROPERTIES RESOURCE_LOCK sound_server LABELS "services;sound")
