# Memory-safety builds of the program and its tests: QUENLITH_SANITIZE=address,undefined or thread.
# The flags go to every target (libraries, program, tests, doubles and tools), so that a report names
# the first wrong access in our code, not a later symptom in an uninstrumented library.

set(QUENLITH_SANITIZER_FLAGS "")
if(QUENLITH_SANITIZE STREQUAL "")
  return()
elseif(QUENLITH_SANITIZE STREQUAL "address,undefined")
  # Undefined behaviour stops the test at the first report instead of printing and going on.
  set(QUENLITH_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(QUENLITH_SANITIZE STREQUAL "thread")
  set(QUENLITH_SANITIZER_FLAGS -fsanitize=thread)
else()
  message(FATAL_ERROR "QUENLITH_SANITIZE must be empty, \"address,undefined\" or \"thread\", not \"${QUENLITH_SANITIZE}\"")
endif()

# The coroutine code needs GCC: clang 14 fails on it under the sanitizers ("Cannot represent a
# difference across sections").
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "QUENLITH_SANITIZE needs GCC; ${CMAKE_CXX_COMPILER_ID} is configured")
endif()

# Line tables are all a report's stack needs; full debug information would make this build (already
# slow under the instrumentation) take half as long again.
add_compile_options(${QUENLITH_SANITIZER_FLAGS} -fno-omit-frame-pointer -g1)
add_link_options(${QUENLITH_SANITIZER_FLAGS})

# Tests run several times slower under the sanitizers; their own time budgets stay as they are and
# CTest waits longer instead.
set(QUENLITH_TEST_TIMEOUT_FACTOR 4)
if(QUENLITH_SANITIZE STREQUAL "thread")
  set(QUENLITH_TEST_TIMEOUT_FACTOR 8)
endif()
