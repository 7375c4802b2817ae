# The hand-driven clock and main-thread scheduler that logic tests use instead of waiting.
add_library(quenlith_clock_double STATIC
  clock/ManualClock.cpp clock/ManualClock.h clock/ManualMainScheduler.cpp clock/ManualMainScheduler.h)
target_include_directories(quenlith_clock_double PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/clock")
target_link_libraries(quenlith_clock_double PUBLIC quenlith_platform)
quenlith_target_defaults(quenlith_clock_double)
