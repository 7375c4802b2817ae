# The figures of the whole program on the test desktop: its first frames after the start, its
# memory after a user's journey, its CPU idle and in a session (bench/program-figures.sh). Not a
# Google Benchmark: it drives the whole program on the test services, so it needs the tests' doubles.
if(TARGET quenlith_program_harness)
  add_executable(program-figures ${CMAKE_CURRENT_LIST_DIR}/ProgramFigures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProbeSession.cpp ${CMAKE_CURRENT_LIST_DIR}/ProcessSample.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProcessMemory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TestTone.cpp ${CMAKE_CURRENT_LIST_DIR}/WindowPicture.cpp)
  target_link_libraries(program-figures PRIVATE quenlith_program_harness quenlith_shell)
  target_compile_definitions(program-figures PRIVATE QUENLITH_PROGRAM="$<TARGET_FILE:quenlith>"
    QUENLITH_SESSION_PROBE="$<TARGET_FILE:session-probe>")
  add_dependencies(program-figures quenlith session-probe)
  quenlith_target_defaults(program-figures)
endif()
