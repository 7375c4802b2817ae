quenlith_add_test(NAME test_processtree SOURCES ProcessTreeTest.cpp LIBS quenlith_platform TIMEOUT 30)
# The harness test records the shared default sink too; it must not overlap the audio tests.
if(TEST test_soundserver)
  set_tests_properties(test_soundserver PROPERTIES RESOURCE_LOCK sound_server LABELS "services;sound")
endif()
