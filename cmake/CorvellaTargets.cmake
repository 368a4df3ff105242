# Helpers shared by every folder's CMakeLists.txt.
#
# corvella_library(<name> [GUI] [WORKSTATION|CART] SOURCES ... [LIBS ...])
#   A static library with the source root as include root, so includes read
#   "platform/IniFile.h", "workstation/core/ProgramLog.h". Engine libraries
#   must not pass GUI; GUI libraries get wxWidgets. WORKSTATION or CART
#   registers the library for linking into Corvella or tavroa.
#
# corvella_test(<name> SOURCES ... [LIBS ...] [TIMEOUT s])
#   One GoogleTest executable per subsystem; each test case becomes a CTest
#   test with a time limit, so a hung port or window fails instead of
#   stalling. TEST_DATA_DIR points at the folder's tests/data.
#
# corvella_benchmark(<name> SOURCES ... [LIBS ...])
#   Google Benchmark program, built only with CORVELLA_BUILD_BENCHMARKS.

include_guard(GLOBAL)

set_property(GLOBAL PROPERTY CORVELLA_WORKSTATION_LIBS "")
set_property(GLOBAL PROPERTY CORVELLA_CART_LIBS "")

function(corvella_find_wx)
  if(NOT TARGET corvella_wx)
    find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base adv aui html xml xrc richtext propgrid)
    add_library(corvella_wx INTERFACE IMPORTED GLOBAL)
    target_include_directories(corvella_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
    target_compile_definitions(corvella_wx INTERFACE ${wxWidgets_DEFINITIONS})
    target_compile_options(corvella_wx INTERFACE ${wxWidgets_CXX_FLAGS})
    target_link_libraries(corvella_wx INTERFACE ${wxWidgets_LIBRARIES})
  endif()
endfunction()

function(corvella_library name)
  cmake_parse_arguments(ARG "GUI;WORKSTATION;CART" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(ARG_GUI)
    corvella_find_wx()
    target_link_libraries(${name} PUBLIC corvella_wx)
  endif()
  if(ARG_WORKSTATION)
    set_property(GLOBAL APPEND PROPERTY CORVELLA_WORKSTATION_LIBS ${name})
  endif()
  if(ARG_CART)
    set_property(GLOBAL APPEND PROPERTY CORVELLA_CART_LIBS ${name})
  endif()
endfunction()

function(corvella_test name)
  if(NOT CORVELLA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # Sanitized code runs several times slower; the limits still catch a hang.
  if(CORVELLA_SANITIZE)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 4")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  if(ARG_GUI)
    corvella_find_wx()
    target_link_libraries(${name} PRIVATE corvella_wx)
  endif()
  target_compile_definitions(${name} PRIVATE
    TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    SOURCE_ROOT_DIR="${CMAKE_SOURCE_DIR}"
    PROGRAM_DIR="${CORVELLA_PROGRAM_DIR}"
    CART_DIR="${CORVELLA_CART_DIR}")
  # Tests never touch the real user's configuration.
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config;HOME=${CMAKE_BINARY_DIR}/test-home")
endfunction()

function(corvella_benchmark name)
  if(NOT CORVELLA_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE
    TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    SOURCE_ROOT_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

# Links every registered subsystem library into the two programs. Static
# libraries of one program may call each other both ways, hence the group.
function(corvella_link_deliverables)
  get_property(ws_libs GLOBAL PROPERTY CORVELLA_WORKSTATION_LIBS)
  if(TARGET Corvella AND ws_libs)
    string(REPLACE ";" "," ws_group "${ws_libs}")
    target_link_libraries(Corvella PRIVATE "$<LINK_GROUP:RESCAN,${ws_group}>")
  endif()
  get_property(cart_libs GLOBAL PROPERTY CORVELLA_CART_LIBS)
  if(TARGET tavroa AND cart_libs)
    string(REPLACE ";" "," cart_group "${cart_libs}")
    target_link_libraries(tavroa PRIVATE "$<LINK_GROUP:RESCAN,${cart_group}>")
  endif()
endfunction()

# Sources of a folder: every .cpp directly in it (new files join without a
# CMake edit). Returns an empty list for an empty folder.
function(corvella_sources out dir)
  file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()
