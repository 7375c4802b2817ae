# The single-instance socket: two instances in one process, and a client of another user made by
# a forked child when the tests run as root.
quenlith_add_test(NAME test_singleinstance SOURCES SingleInstanceTest.cpp LIBS quenlith_platform TIMEOUT 60)
