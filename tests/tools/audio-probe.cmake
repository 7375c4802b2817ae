add_executable(audio-probe audio-probe/main.cpp)
target_link_libraries(audio-probe PRIVATE quenlith_engine)
quenlith_target_defaults(audio-probe)
