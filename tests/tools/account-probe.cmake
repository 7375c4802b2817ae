# account-probe: drives the real account manager for acceptance checks (see account-probe/main.cpp).
add_executable(account-probe account-probe/main.cpp)
target_link_libraries(account-probe PRIVATE quenlith_account)
quenlith_target_defaults(account-probe)

quenlith_add_test(NAME test_account_probe SOURCES AccountProbeTest.cpp
  LIBS quenlith_account quenlith_backend_double LABELS services TIMEOUT 120)
target_compile_definitions(test_account_probe PRIVATE ACCOUNT_PROBE="$<TARGET_FILE:account-probe>")
add_dependencies(test_account_probe account-probe)
# Every test that uses the real session item takes this lock.
set_tests_properties(test_account_probe PROPERTIES RESOURCE_LOCK quenlith_session_item)
