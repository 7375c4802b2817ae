# The central model: strings, settings, diagnostic log, session lifecycle, data path, standby and usage.
set(_model_libs quenlith_engine)
quenlith_add_test(NAME test_localization SOURCES LocalizationTest.cpp LIBS ${_model_libs} TIMEOUT 60)
quenlith_add_test(NAME test_enginesettings SOURCES EngineSettingsTest.cpp LIBS ${_model_libs} TIMEOUT 60)
quenlith_add_test(NAME test_diagnosticlog SOURCES DiagnosticLogTest.cpp LIBS ${_model_libs} TIMEOUT 60)
quenlith_add_test(NAME test_appstate_lifecycle SOURCES AppStateLifecycleTest.cpp LIBS ${_model_libs} TIMEOUT 60)
quenlith_add_test(NAME test_appstate_datapath SOURCES AppStateDataPathTest.cpp LIBS ${_model_libs} TIMEOUT 120)
quenlith_add_test(NAME test_appstate_sources SOURCES AppStateSourcesTest.cpp LIBS ${_model_libs} TIMEOUT 60)
quenlith_add_test(NAME test_appstate_standby SOURCES AppStateStandbyTest.cpp LIBS ${_model_libs} TIMEOUT 60)
quenlith_add_test(NAME test_appstate_usage SOURCES AppStateUsageTest.cpp LIBS ${_model_libs} TIMEOUT 60)
quenlith_add_test(NAME test_appstate_realtime SOURCES AppStateRealtimeTest.cpp
                  LIBS ${_model_libs} quenlith_realtime_double TIMEOUT 60)
