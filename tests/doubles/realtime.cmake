# The local realtime service double: a secure WebSocket server on 127.0.0.1 (see its header).
add_library(quenlith_realtime_double STATIC
  ${CMAKE_CURRENT_LIST_DIR}/realtime/RealtimeServiceDouble.cpp
  ${CMAKE_CURRENT_LIST_DIR}/realtime/RealtimeServiceDouble.h)
target_include_directories(quenlith_realtime_double PUBLIC ${CMAKE_CURRENT_LIST_DIR}/realtime)
target_link_libraries(quenlith_realtime_double PUBLIC Qt6::Core Qt6::Network Qt6::WebSockets Qt6::Test)
target_compile_definitions(quenlith_realtime_double PRIVATE QUENLITH_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
quenlith_target_defaults(quenlith_realtime_double)
