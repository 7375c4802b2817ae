# Build rules shared by every target of the project.

# Warnings as errors and the project's compile definitions, for the project's own code only.
function(quenlith_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
  if(QUENLITH_SANITIZE)
    # With the sanitizers' instrumentation GCC 12 reports uninitialised reads inside
    # std::optional and Qt's containers that cannot happen; the warning stays on in normal builds.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
  target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS)
endfunction()

# The moc code of a target whose classes need nothing moc could learn from the headers they
# include: no QML or plugin macros, which expand to what moc reads, only Q_OBJECT, properties,
# signals and slots, whose types moc copies as written. AUTOMOC would hand moc every include folder
# and moc would read each header a file includes, Qt's and the standard library's, to find macros
# (2.5 CPU s for one test's file, 0.01 s for the file alone, the same output), and each program
# would get a file of its own to compile besides. So such a target goes without AUTOMOC: a .cpp
# that declares a QObject gets the NAME.moc it includes at its end, a header moc_NAME.cpp, each
# from moc given that one file. The tests and benchmarks, which declare no QML types, are built so.
#   quenlith_moc_alone(target)
function(quenlith_moc_alone target)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(output_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_moc")
  # Ninja makes an output's folder itself, Make does not.
  file(MAKE_DIRECTORY "${output_dir}")
  foreach(source ${sources})
    if(NOT source MATCHES "\\.(cpp|h)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" OUTPUT_VARIABLE path)
    file(STRINGS "${path}" declarations REGEX "^[ \t]*Q_(OBJECT|GADGET)")
    if(NOT declarations)
      continue()
    endif()
    get_filename_component(name "${path}" NAME_WE)
    if(path MATCHES "\\.cpp$")
      set(output "${output_dir}/${name}.moc")
    else()
      set(output "${output_dir}/moc_${name}.cpp")
    endif()
    add_custom_command(OUTPUT "${output}" COMMAND Qt6::moc "${path}" -o "${output}" DEPENDS "${path}" Qt6::moc
                       COMMENT "moc ${name}" VERBATIM)
    target_sources(${target} PRIVATE "${output}")
  endforeach()
  target_include_directories(${target} PRIVATE "${output_dir}")
endfunction()

# The same for the tests' own code: the tests, their doubles, harnesses and tools. It is compiled
# without optimisation, which halves its compile time; the code under test is the libraries', built
# as the program is.
function(quenlith_test_defaults target)
  quenlith_target_defaults(${target})
  quenlith_moc_alone(${target})
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# Precompiled Qt headers for the tests: compiled without optimisation, a test's translation unit
# spends most of its time reading the Qt headers, so each kind of test (cmake/pch/KIND.h: core,
# or quick for those built on the windows' libraries) compiles them once and every test of that
# kind reuses that one header (a test's own file: 7.6 CPU s without, 5.7 with). GCC uses it only
# where the flags match and every macro defined while it was compiled is defined alike, so each
# kind's header is made by a small program of its own that has the Qt modules all tests of that
# kind link and no definitions of its own. -Winvalid-pch makes a header that could not be used an
# error instead of a slow build. The libraries go without: at -O2 a file's time goes to code
# generation, not to the headers (AppState.cpp: 19.6 CPU s without, 20.6 with).
option(QUENLITH_PRECOMPILE_HEADERS "Precompile the Qt headers the tests use most" ON)
# The platform library's own (its libraries' -pthread and _REENTRANT included), and the windows'.
# Qt Test stays out: it defines the test's own folders (QT_TESTCASE_SOURCEDIR,
# QT_TESTCASE_BUILDDIR), which its headers read, so no two test folders could share its header.
set(QUENLITH_PCH_MODULES_core Qt6::Core Qt6::Gui Qt6::DBus Qt6::Network QCoro6::Core PkgConfig::PULSE PkgConfig::SECRET)
set(QUENLITH_PCH_MODULES_quick ${QUENLITH_PCH_MODULES_core} Qt6::Widgets Qt6::Qml Qt6::Quick)
#   quenlith_precompile_headers(target core|quick)
function(quenlith_precompile_headers target kind)
  if(NOT QUENLITH_PRECOMPILE_HEADERS)
    return()
  endif()
  set(owner quenlith_pch_${kind}_test)
  if(NOT TARGET ${owner})
    set(source "${CMAKE_BINARY_DIR}/pch/${kind}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "int main() { return 0; }\n")
    add_executable(${owner} EXCLUDE_FROM_ALL "${source}")
    set_target_properties(${owner} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${owner} PRIVATE ${QUENLITH_PCH_MODULES_${kind}})
    quenlith_test_defaults(${owner})
    target_compile_options(${owner} PRIVATE -Winvalid-pch)
    target_precompile_headers(${owner} PRIVATE "${CMAKE_SOURCE_DIR}/cmake/pch/${kind}.h")
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
  target_compile_options(${target} PRIVATE -Winvalid-pch)
endfunction()

# The header kind of a target that links ITEMS: quick when one of them is Qt Quick or a library of
# that kind, else core.
#   quenlith_header_kind(out_var item ...)
function(quenlith_header_kind out_var)
  get_property(quick_libraries GLOBAL PROPERTY QUENLITH_QUICK_LIBRARIES)
  set(kind core)
  foreach(item ${ARGN})
    if(item STREQUAL "Qt6::Quick" OR item IN_LIST quick_libraries)
      set(kind quick)
    endif()
  endforeach()
  set(${out_var} ${kind} PARENT_SCOPE)
endfunction()

# Unity builds of the libraries: eight sources compiled as one file read the Qt headers and emit
# the inline code they share once, which halves the libraries' compile time (the engine, account,
# theme and main window libraries: 850 CPU s, 414 as unity files). For builds that start from
# nothing (CI); the default keeps one file per compile, which rebuilds an edit fastest and checks
# that every source includes what it uses.
option(QUENLITH_UNITY_BUILD "Compile the libraries' sources eight at a time" OFF)
# Debug information costs the optimised code a sixth of its compile time more (the same libraries
# as unity files: 348 CPU s without); a build whose programs are only run (CI's plain build) can
# leave it out. The sanitizer builds keep their line tables.
option(QUENLITH_DEBUG_INFO "Compile with the build type's debug information" ON)
if(NOT QUENLITH_DEBUG_INFO AND NOT QUENLITH_SANITIZE)
  add_compile_options(-g0)
endif()

# One static library per source folder and its sub-folders: every .cpp and .qrc there except the
# programs' main.cpp files.
#   quenlith_add_library(target folder DEPS lib ...)
function(quenlith_add_library target folder)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp" "${folder}/*.h")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  file(GLOB_RECURSE qrcs CONFIGURE_DEPENDS "${folder}/*.qrc")
  list(FILTER sources INCLUDE REGEX "\\.cpp$|\\.h$")
  add_library(${target} STATIC ${sources} ${qrcs})
  if(QUENLITH_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # The warning is for headers that give a type of internal linkage to one that other files see;
    # in a unity file every source is an included file, and each coroutine's frame would be flagged.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${target} PUBLIC ${L_DEPS})
  quenlith_target_defaults(${target})
  quenlith_header_kind(kind ${L_DEPS})
  if(kind STREQUAL "quick")
    set_property(GLOBAL APPEND PROPERTY QUENLITH_QUICK_LIBRARIES ${target})
  endif()
endfunction()

# The QML module of a library made by quenlith_add_library: the types its headers declare
# (QML_ELEMENT and its kin) and every .qml file of its folder and sub-folders, side by side at the
# module's root so that they name each other without imports, compiled ahead of time by
# qmlcachegen and checked by the module's qmllint target. Qt 6.4's engines look for modules in
# the resources only under :/qt-project.org/imports (6.5 adds :/qt/qml), so the module lives there
# and an engine finds it without a further import path.
# The module's static plugin, with the object that imports it, comes with the library: every
# program and test that links the library can import the module.
#   quenlith_add_qml_module(target folder URI uri [DEPENDENCIES uri ...])
function(quenlith_add_qml_module target folder)
  cmake_parse_arguments(M "" "URI" "DEPENDENCIES" ${ARGN})
  file(GLOB_RECURSE qml_files CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${folder}/*.qml")
  foreach(file ${qml_files})
    get_filename_component(name "${file}" NAME)
    set_source_files_properties("${file}" PROPERTIES QT_RESOURCE_ALIAS "${name}")
  endforeach()
  # Every module's qmldir and type description under one folder, the QML tools' import path.
  set(QT_QML_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/qml")
  qt_add_qml_module(${target}
    URI ${M_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt-project.org/imports
    # The declared items derive from Qt Quick's: the QML tools read its types along with ours.
    DEPENDENCIES QtQuick ${M_DEPENDENCIES}
    QML_FILES ${qml_files})
  # The sanitizer builds compile the QML to byte code only, not to C++: the code Qt's compiler
  # writes, compiled with the instrumentation, took a tenth of their CPU time, and the QML runs the
  # same through Qt's interpreter. The plain build runs the compiled C++.
  if(QUENLITH_SANITIZE)
    set_target_properties(${target} PROPERTIES QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
  endif()
  # The generated registration includes each declaring header by its bare name.
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${folder}/*.h")
  set(header_dirs)
  foreach(header ${headers})
    get_filename_component(dir "${header}" DIRECTORY)
    list(APPEND header_dirs "${dir}")
  endforeach()
  list(REMOVE_DUPLICATES header_dirs)
  string(TOLOWER "${target}_qmltyperegistrations.cpp" registrations)
  set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${registrations}" PROPERTIES INCLUDE_DIRECTORIES
                              "${header_dirs}")
  # The library and its plugin need each other; a cycle that only static libraries may form.
  target_link_libraries(${target} INTERFACE ${target}plugin)
endfunction()

# A test's CTest time-out in this build: tests run several times slower under the sanitizers, and
# CTest waits longer for them instead of the tests' own time budgets changing.
#   quenlith_scaled_timeout(out_var seconds)
function(quenlith_scaled_timeout out_var seconds)
  if(QUENLITH_TEST_TIMEOUT_FACTOR)
    math(EXPR seconds "${seconds} * ${QUENLITH_TEST_TIMEOUT_FACTOR}")
  endif()
  set(${out_var} ${seconds} PARENT_SCOPE)
endfunction()

# The tests that need none of the test services are labelled "standalone" and make the target
# standalone_tests. A run that builds the program twice, plainly and under the sanitizers, runs them
# in the sanitizer build only, where each of them checks all it checks in the plain one and the
# memory besides: its plain build leaves them out of `all` (QUENLITH_STANDALONE_TESTS=OFF).
option(QUENLITH_STANDALONE_TESTS "Build the tests that need no test service with everything else" ON)
add_custom_target(standalone_tests)

# One QtTest executable registered with CTest.
#   quenlith_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [LABELS l ...] [TIMEOUT s] [ENVIRONMENT K=V ...])
function(quenlith_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(NOT "services" IN_LIST T_LABELS)
    list(APPEND T_LABELS standalone)
    add_dependencies(standalone_tests ${T_NAME})
    if(NOT QUENLITH_STANDALONE_TESTS)
      set_target_properties(${T_NAME} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endif()
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS} quenlith_platform_doubles)
  target_include_directories(${T_NAME} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  target_compile_definitions(${T_NAME} PRIVATE QUENLITH_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
                                               QUENLITH_BINARY_DIR="${CMAKE_BINARY_DIR}")
  quenlith_test_defaults(${T_NAME})
  # Every test links the platform library (through the clock double).
  quenlith_header_kind(kind ${T_LIBS})
  quenlith_precompile_headers(${T_NAME} ${kind})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  quenlith_scaled_timeout(T_TIMEOUT ${T_TIMEOUT})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
  if(T_ENVIRONMENT)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
endfunction()

# A second CTest run of a test executable, on the test services: e.g. an offscreen test again on
# the test X server. The executable is then built with everything else also where its first run,
# needing no service, is left to the sanitizer build.
#   quenlith_add_services_run(NAME name OF target [TIMEOUT s] [ENVIRONMENT K=V ...] [RESOURCE_LOCK l ...])
function(quenlith_add_services_run)
  cmake_parse_arguments(R "" "NAME;OF;TIMEOUT" "ENVIRONMENT;RESOURCE_LOCK" ${ARGN})
  add_test(NAME ${R_NAME} COMMAND ${R_OF})
  set_target_properties(${R_OF} PROPERTIES EXCLUDE_FROM_ALL OFF)
  if(NOT R_TIMEOUT)
    set(R_TIMEOUT 300)
  endif()
  quenlith_scaled_timeout(R_TIMEOUT ${R_TIMEOUT})
  set_tests_properties(${R_NAME} PROPERTIES LABELS services TIMEOUT ${R_TIMEOUT})
  if(R_ENVIRONMENT)
    set_tests_properties(${R_NAME} PROPERTIES ENVIRONMENT "${R_ENVIRONMENT}")
  endif()
  if(R_RESOURCE_LOCK)
    set_tests_properties(${R_NAME} PROPERTIES RESOURCE_LOCK "${R_RESOURCE_LOCK}")
  endif()
endfunction()

# One Google Benchmark program.
function(quenlith_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark ${B_LIBS})
  quenlith_target_defaults(${B_NAME})
  quenlith_moc_alone(${B_NAME})
endfunction()
