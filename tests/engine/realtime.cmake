# The realtime clients, against the local realtime service double.
quenlith_add_test(NAME test_realtime_client SOURCES RealtimeClientTest.cpp RealtimeCallbackRecorder.h
                  LIBS quenlith_engine quenlith_realtime_double TIMEOUT 120)
quenlith_add_test(NAME test_voice_realtime_client SOURCES VoiceRealtimeClientTest.cpp RealtimeCallbackRecorder.h
                  LIBS quenlith_engine quenlith_realtime_double TIMEOUT 120)
