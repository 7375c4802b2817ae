# The sign-in screen's CPU use shown and hidden, and its first frame after the start
# (bench/mainwindow-cpu.sh). Not a Google Benchmark: it drives the whole program on the test
# services, so it needs the tests' doubles.
if(TARGET quenlith_program_harness)
  add_executable(mainwindow-cpu ${CMAKE_CURRENT_LIST_DIR}/MainWindowCpu.cpp ${CMAKE_CURRENT_LIST_DIR}/ProcessSample.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowPicture.cpp)
  target_link_libraries(mainwindow-cpu PRIVATE quenlith_program_harness quenlith_shell)
  target_compile_definitions(mainwindow-cpu PRIVATE QUENLITH_PROGRAM="$<TARGET_FILE:quenlith>")
  add_dependencies(mainwindow-cpu quenlith)
  quenlith_target_defaults(mainwindow-cpu)
endif()
