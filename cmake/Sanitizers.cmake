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
# slow under the instrumentation) take half as long again. -O1 (after the build type's -O2 on the
# command line, so it wins) is what the sanitizers' own documentation advises: it keeps the reports'
# frames close to the source and compiles a good deal faster, and the tests, which run several
# times slower under the instrumentation whatever the level, keep their raised time-outs.
add_compile_options(${QUENLITH_SANITIZER_FLAGS} -fno-omit-frame-pointer -g1 -O1)
add_link_options(${QUENLITH_SANITIZER_FLAGS})

# Tests run several times slower under the sanitizers; their own time budgets stay as they are and
# CTest waits longer instead.
set(QUENLITH_TEST_TIMEOUT_FACTOR 4)
if(QUENLITH_SANITIZE STREQUAL "thread")
  set(QUENLITH_TEST_TIMEOUT_FACTOR 8)
endif()

# On the test desktop Qt Quick renders through Mesa's software OpenGL driver, which Mesa loads and
# unloads again when the X connection closes, before the leak check at exit; the compiler state its
# LLVM keeps for the process's lifetime would then be reported in an unknown module that no
# suppression can name. Linked in, the driver stays, and the entry in tests/sanitizers/lsan.supp
# applies.
find_file(QUENLITH_MESA_DRIVER swrast_dri.so PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri NO_DEFAULT_PATH)
if(QUENLITH_MESA_DRIVER AND QUENLITH_SANITIZE STREQUAL "address,undefined")
  # Its own name (libgallium_dri.so), which the loader looks for, is a link of the build's.
  set(mesa_driver_folder "${CMAKE_BINARY_DIR}/mesa-driver")
  file(MAKE_DIRECTORY "${mesa_driver_folder}")
  file(CREATE_LINK "${QUENLITH_MESA_DRIVER}" "${mesa_driver_folder}/libgallium_dri.so" SYMBOLIC)
  add_link_options(LINKER:--push-state,--no-as-needed "${mesa_driver_folder}/libgallium_dri.so" LINKER:--pop-state
                   LINKER:-rpath,${mesa_driver_folder})
endif()
