# The computer's name and system line for the profile page.
quenlith_add_test(NAME test_devicefacts SOURCES DeviceFactsTest.cpp LIBS quenlith_platform TIMEOUT 30)
