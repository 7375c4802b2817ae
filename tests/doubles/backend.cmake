# The local backend double: a static library that the account tests, the account probe's tests
# and the engine's end-to-end tests link.
add_library(quenlith_backend_double STATIC backend/BackendDouble.cpp backend/BackendDouble.h)
target_include_directories(quenlith_backend_double PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/backend")
target_link_libraries(quenlith_backend_double PUBLIC quenlith_platform Qt6::HttpServer Qt6::Network)
quenlith_target_defaults(quenlith_backend_double)
