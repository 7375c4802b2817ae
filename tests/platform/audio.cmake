quenlith_add_test(NAME test_processtree SOURCES ProcessTreeTest.cpp LIBS quenlith_platform TIMEOUT 30)
