# Helpers shared by every folder's CMakeLists.txt.
#
# corvella_library(<name> [GUI] [WORKSTATION|CART] [MODULE_WINDOWS] SOURCES ... [LIBS ...])
#   A static library with the source root as include root, so includes read
#   "platform/IniFile.h", "workstation/core/ProgramLog.h". Engine libraries
#   must not pass GUI; GUI libraries get wxWidgets. WORKSTATION or CART
#   registers the library for linking into Corvella or tavroa. LIBS lists
#   every library it uses: the programs link in that order, with no rescan,
#   and libraries that use each other in a cycle stop the configuration.
#   MODULE_WINDOWS marks the analysis modules' windows: they read and save
#   their case only through the state they read
#   (workstation/casestore/CaseReadState.h), so the headers that name a
#   case's files or give their paths do not compile in them.
#
# corvella_test(<name> [GUI [OWN_DISPLAY]] [SERIAL] SOURCES ... [LIBS ...] [TIMEOUT s])
#   One GoogleTest executable per subsystem; each test case becomes a CTest
#   test with a time limit, so a hung port or window fails instead of
#   stalling. TEST_DATA_DIR points at the folder's tests/data. GUI tests
#   take the shared X display one at a time, unless OWN_DISPLAY says each
#   starts a virtual screen of its own.
#
# corvella_benchmark(<name> SOURCES ... [LIBS ...])
#   Google Benchmark program, built only with CORVELLA_BUILD_BENCHMARKS.
#
# Window libraries and window tests compile against precompiled wx headers
# (CORVELLA_PRECOMPILE_HEADERS): parsing wx/wx.h is most of such a file's
# compile time. GCC takes a precompiled header only with the settings it was
# made with, and libraries are position-independent code while programs are
# position-independent executables; so there is one header for the window
# libraries and one (with GoogleTest) for the window tests, each made once
# by a host target and reused by every target of its kind.

include_guard(GLOBAL)

set_property(GLOBAL PROPERTY CORVELLA_WORKSTATION_LIBS "")
set_property(GLOBAL PROPERTY CORVELLA_CART_LIBS "")
set_property(GLOBAL PROPERTY CORVELLA_LIBRARIES "")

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

option(CORVELLA_PRECOMPILE_HEADERS "Compile window code against precompiled wx headers" ON)

# The headers of the precompiled set: wx/wx.h and the wx headers outside it
# that several window files include.
set(CORVELLA_WX_PCH_HEADERS
  <wx/wx.h> <wx/dcbuffer.h> <wx/listctrl.h> <wx/display.h> <wx/spinctrl.h> <wx/modalhook.h>
  <wx/docview.h> <wx/tglbtn.h> <wx/mstream.h> <wx/datectrl.h> <wx/imaglist.h> <wx/filename.h> <wx/evtloop.h>
  <string> <vector> <memory> <functional> <map>)

# The host target of the precompiled header of one kind (library or test)
# in `out`, made on first use.
function(_corvella_wx_pch_host out kind)
  set(host corvella_wx_pch_${kind})
  if(NOT TARGET ${host})
    corvella_find_wx()
    set(source ${CMAKE_BINARY_DIR}/corvella_wx_pch_${kind}.cpp)
    set(text "// Host of the precompiled wx headers; nothing of its own.\n")
    if(NOT kind STREQUAL "library")
      string(APPEND text "int main() { return 0; }\n")
    endif()
    # Written only when it differs, so a new configure compiles nothing again.
    file(CONFIGURE OUTPUT ${source} CONTENT "${text}")
    if(kind STREQUAL "library")
      add_library(${host} STATIC ${source})
      target_precompile_headers(${host} PRIVATE ${CORVELLA_WX_PCH_HEADERS})
    else()
      add_executable(${host} ${source})
      target_link_libraries(${host} PRIVATE GTest::gmock)
      target_precompile_headers(${host} PRIVATE ${CORVELLA_WX_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
    endif()
    target_include_directories(${host} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${host} PRIVATE corvella_wx)
    set_target_properties(${host} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
  set(${out} ${host} PARENT_SCOPE)
endfunction()

function(corvella_library name)
  cmake_parse_arguments(ARG "GUI;WORKSTATION;CART;MODULE_WINDOWS" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  if(ARG_MODULE_WINDOWS)
    target_compile_definitions(${name} PRIVATE CORVELLA_MODULE_WINDOW)
  endif()
  set_property(GLOBAL APPEND PROPERTY CORVELLA_LIBRARIES ${name})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(ARG_GUI)
    corvella_find_wx()
    target_link_libraries(${name} PUBLIC corvella_wx)
    if(CORVELLA_PRECOMPILE_HEADERS)
      _corvella_wx_pch_host(host library)
      target_precompile_headers(${name} REUSE_FROM ${host})
    endif()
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
  cmake_parse_arguments(ARG "GUI;SERIAL;OWN_DISPLAY" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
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
    if(CORVELLA_PRECOMPILE_HEADERS)
      _corvella_wx_pch_host(host test)
      target_precompile_headers(${name} REUSE_FROM ${host})
    endif()
  endif()
  target_compile_definitions(${name} PRIVATE
    TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    SOURCE_ROOT_DIR="${CMAKE_SOURCE_DIR}"
    PROGRAM_DIR="${CORVELLA_PROGRAM_DIR}"
    CART_DIR="${CORVELLA_CART_DIR}")
  # Tests never touch the real user's configuration.
  # Window tests share one X display: one at a time, so no window of one
  # test lies over another's screenshot.
  # Tests that start a virtual screen of their own (OWN_DISPLAY) share none
  # and run beside the others.
  set(schedule "")
  if(ARG_GUI AND NOT ARG_OWN_DISPLAY)
    set(schedule RESOURCE_LOCK x_display)
  endif()
  # Tests that run a whole program in real time run alone, so a loaded
  # machine cannot starve them.
  if(ARG_SERIAL)
    list(APPEND schedule RUN_SERIAL TRUE)
  elseif(schedule)
    # The shared display's tests run one after another: the longest chain
    # of the suite, so it starts first and runs beside everything else.
    list(APPEND schedule COST 20000)
  elseif(ARG_OWN_DISPLAY)
    # Long walks over every window: started early, they end no run late.
    list(APPEND schedule COST 5000)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT}
               # One value per property: a ";" inside ENVIRONMENT would split
               # into arguments and undo every property after it.
               ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config"
               ENVIRONMENT_MODIFICATION "HOME=set:${CMAKE_BINARY_DIR}/test-home"
               ${schedule})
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

# The folder `subfolder` of the shared data set beside the checkout (shared
# data, not ours to copy) when it holds `marker`, in `out`; "" when the
# checkout has none beside it.
function(corvella_shared_data out subfolder marker)
  set(found "")
  foreach(candidate ${CMAKE_SOURCE_DIR}/../shared ${CMAKE_SOURCE_DIR}/../../shared)
    if(NOT found AND EXISTS ${candidate}/data/${subfolder}/${marker})
      get_filename_component(found ${candidate}/data/${subfolder} ABSOLUTE)
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Our libraries that lib links (TARGET_NAME_IF_EXISTS unwrapped).
function(_corvella_library_deps out lib)
  get_property(ours GLOBAL PROPERTY CORVELLA_LIBRARIES)
  get_target_property(links ${lib} LINK_LIBRARIES)
  set(deps "")
  foreach(item IN LISTS links)
    string(REGEX REPLACE "^\\$<TARGET_NAME_IF_EXISTS:(.+)>$" "\\1" item "${item}")
    if(item IN_LIST ours)
      list(APPEND deps ${item})
    endif()
  endforeach()
  set(${out} ${deps} PARENT_SCOPE)
endfunction()

# Depth-first walk of the LIBS graph; path holds the libraries above lib.
function(_corvella_visit_library lib path)
  get_property(done GLOBAL PROPERTY CORVELLA_LIBRARIES_CHECKED)
  if(lib IN_LIST done)
    return()
  endif()
  if(lib IN_LIST path)
    list(FIND path ${lib} first)
    list(SUBLIST path ${first} -1 cycle)
    list(APPEND cycle ${lib})
    string(REPLACE ";" " -> " cycle "${cycle}")
    message(FATAL_ERROR "Libraries use each other in a cycle: ${cycle}. "
      "Move the shared piece into a lower library or pass a callback down.")
  endif()
  list(APPEND path ${lib})
  _corvella_library_deps(deps ${lib})
  foreach(dep IN LISTS deps)
    _corvella_visit_library(${dep} "${path}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY CORVELLA_LIBRARIES_CHECKED ${lib})
endfunction()

# Refuses a cycle among our libraries, then links every registered
# subsystem library into the two programs. The link has no rescan group:
# each library lists what it uses, so the linker's order follows the layers.
function(corvella_link_deliverables)
  get_property(all_libs GLOBAL PROPERTY CORVELLA_LIBRARIES)
  set_property(GLOBAL PROPERTY CORVELLA_LIBRARIES_CHECKED "")
  foreach(lib IN LISTS all_libs)
    _corvella_visit_library(${lib} "")
  endforeach()
  get_property(ws_libs GLOBAL PROPERTY CORVELLA_WORKSTATION_LIBS)
  if(TARGET Corvella AND ws_libs)
    target_link_libraries(Corvella PRIVATE ${ws_libs})
  endif()
  get_property(cart_libs GLOBAL PROPERTY CORVELLA_CART_LIBS)
  if(TARGET tavroa AND cart_libs)
    target_link_libraries(tavroa PRIVATE ${cart_libs})
  endif()
endfunction()

# Sources of a folder: every .cpp directly in it (new files join without a
# CMake edit). Returns an empty list for an empty folder.
function(corvella_sources out dir)
  file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Libraries that a target setting CORVELLA_STATIC_LIBS takes from their
# static archives (ARCHIVES, in link order), the others from the shared
# objects (SHARED). A tool that starts, prints and ends spends most of its
# time loading and relocating shared objects. Without every archive the
# shared objects serve all targets.
function(corvella_static_or_shared out)
  cmake_parse_arguments(ARG "" "" "SHARED;ARCHIVES" ${ARGN})
  set(archives "")
  foreach(archive ${ARG_ARCHIVES})
    string(MAKE_C_IDENTIFIER "CORVELLA_ARCHIVE_${archive}" var)
    find_library(${var} NAMES lib${archive}.a)
    if(NOT ${var})
      set(${out} ${ARG_SHARED} PARENT_SCOPE)
      return()
    endif()
    list(APPEND archives ${${var}})
  endforeach()
  set(static "$<BOOL:$<TARGET_PROPERTY:CORVELLA_STATIC_LIBS>>")
  set(items "")
  foreach(shared ${ARG_SHARED})
    list(APPEND items "$<$<NOT:${static}>:${shared}>")
  endforeach()
  foreach(archive ${archives})
    list(APPEND items "$<${static}:${archive}>")
  endforeach()
  set(${out} ${items} PARENT_SCOPE)
endfunction()
