# Project-wide build helpers: warnings, sanitizers, tests, fuzz targets, benchmarks
# and modules loaded by name.

set(PD_WARNINGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # gcc 12 at -O2 reports accesses inside libstdc++'s vector code (erase, copy, insert) that
  # its own range analysis cannot rule out on paths the callers' checks exclude: known false
  # positives of these three classes. The sanitizer build checks the same accesses as they run.
  list(APPEND PD_WARNINGS -Wno-array-bounds -Wno-free-nonheap-object -Wno-stringop-overflow)
  # A source built in a batch is an included file to gcc, which then reports its own file-local
  # types used by its classes as if a header used them.
  list(APPEND PD_WARNINGS -Wno-subobject-linkage)
endif()
if(PD_WERROR)
  list(APPEND PD_WARNINGS -Werror)
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${PD_WARNINGS}>")

# libpng, looked up once: the PNG module, and the tests that read pictures back as PNG files.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PD_LIBPNG REQUIRED IMPORTED_TARGET GLOBAL libpng)

set(PD_IS_CLANG OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(PD_IS_CLANG ON)
endif()

if(PD_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Every program takes the sanitizer settings of sanitizer_options.c.
  add_library(pd_sanitizer_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer_options.c)
  link_libraries($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:pd_sanitizer_options>)
endif()

# lld links the many test programs and fuzz targets in a fraction of the system linker's time.
find_program(PD_LLD ld.lld)
if(PD_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The build that makes fuzz targets gives every library and module the fuzzer's coverage
# feedback, not just the harness: a target is blind to code that has no counters.
# Modules loaded by name stay loaded for a fuzz target's life (see module.cpp), so their
# counters outlive a FreeLibrary.
set(PD_FUZZ_INSTRUMENTED OFF)
if(PD_IS_CLANG AND PD_SANITIZE AND PD_BUILD_TESTS AND PD_BUILD_FUZZ)
  set(PD_FUZZ_INSTRUMENTED ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_compile_definitions(PD_FUZZ_INSTRUMENTED=1)
endif()

set(PD_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# The seconds of the longer tests (test_costs.txt), as variables PD_COST_<test name>: CTest
# starts the tests of most cost first. The suites' costs are read as CTest lists the suites.
set(PD_TEST_COSTS ${CMAKE_CURRENT_LIST_DIR}/test_costs.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PD_TEST_COSTS})
file(STRINGS ${PD_TEST_COSTS} pd_cost_lines REGEX "^[^#: ]+ [0-9]+$")
foreach(pd_cost_line IN LISTS pd_cost_lines)
  string(REPLACE " " ";" pd_cost_pair "${pd_cost_line}")
  list(GET pd_cost_pair 0 pd_cost_name)
  list(GET pd_cost_pair 1 pd_cost_seconds)
  set("PD_COST_${pd_cost_name}" ${pd_cost_seconds})
endforeach()

# pd_test_cost(<test>): gives the test its cost when test_costs.txt holds one.
function(pd_test_cost test)
  if(DEFINED "PD_COST_${test}")
    set_tests_properties(${test} PROPERTIES COST "${PD_COST_${test}}")
  endif()
endfunction()

# pd_library(<name> [SHARED|STATIC] SOURCES ... [LIBS ...] [INCLUDES ...])
# An internal or delivered library; INCLUDES are public include folders.
function(pd_library name)
  cmake_parse_arguments(A "SHARED;STATIC" "" "SOURCES;LIBS;INCLUDES;PRIVATE_LIBS" ${ARGN})
  set(kind STATIC)
  if(A_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${A_INCLUDES})
  target_link_libraries(${name} PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
endfunction()

# pd_module(<name> SOURCES ... [LIBS ...])
# A module that the system loads by its Windows file name at run time
# ("MBPACK.DLL" -> bin/MBPACK.so).
function(pd_module name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
                        C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()

# A test's own code is compiled to check, not to run fast: the code under test keeps its
# tree's optimisation, while the assertion-heavy test sources build unoptimised in both trees
# (gcc compiles them in three fifths of their time at -O1; the programs run no slower).
set(PD_TEST_COMPILE_OPTIONS $<$<CONFIG:Sanitize,RelWithDebInfo>:-O0>)

# pd_test_headers(): GoogleTest's header, read by every batch of every test program, compiled
# once (pd_test_headers) and taken by each test program as it stands (pd_use_test_headers):
# it was most of a small test batch's time. The test programs' options must be the ones it is
# compiled with.
option(PD_TEST_PCH "Compile the test programs' common header once" ON)
function(pd_test_headers)
  if(NOT PD_TEST_PCH)
    return()
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/pd_test_headers.cpp
       "// Compiles the header the test programs share; the program itself is empty.\n")
  add_executable(pd_test_headers ${CMAKE_BINARY_DIR}/pd_test_headers.cpp)
  target_link_libraries(pd_test_headers PRIVATE pd_test_main)
  target_compile_options(pd_test_headers PRIVATE ${PD_TEST_COMPILE_OPTIONS})
  if(PD_IS_CLANG)
    # The compiler cache keeps the header by its contents, not the time it was made.
    target_compile_options(pd_test_headers PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
  target_precompile_headers(pd_test_headers PRIVATE <gtest/gtest.h>)
endfunction()

# pd_test(<name> SOURCES ... [LIBS ...] [DEPENDS targets...] [LABELS labels of the whole program...])
# A GoogleTest program; each of its suites becomes a CTest test (label "case"), discovered
# when tests run, and the whole program is one more test, whole.<name> (label "whole"): state
# one suite leaves for the next, and a crash after the last case (at exit or unload), show
# only in one process.
function(pd_test name)
  if(NOT PD_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} pd_test_main)
  target_compile_options(${name} PRIVATE ${PD_TEST_COMPILE_OPTIONS})
  # A deferred call reads its arguments when it runs: the name goes in as text.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL pd_use_test_header [[${name}]])")
  if(A_DEPENDS)
    add_dependencies(${name} ${A_DEPENDS})
  endif()
  set_property(GLOBAL APPEND PROPERTY PD_TEST_PROGRAMS ${name})
  set(whole_labels whole ${A_LABELS})
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
       "set(PD_SUITES_EXE \"$<TARGET_FILE:${name}>\")\n\
set(PD_SUITES_DIR \"${PD_BIN_DIR}\")\n\
set(PD_SUITES_BIN \"${PD_BIN_DIR}\")\n\
set(PD_SUITES_COSTS \"${PD_TEST_COSTS}\")\n\
include(\"${PROJECT_SOURCE_DIR}/cmake/pd_suites.cmake\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  add_test(NAME whole.${name} COMMAND ${name} WORKING_DIRECTORY ${PD_BIN_DIR})
  set_tests_properties(whole.${name} PROPERTIES ENVIRONMENT "PD_TEST_BIN=${PD_BIN_DIR}"
                       LABELS "${whole_labels}")
  pd_test_cost(whole.${name})
endfunction()

# pd_fuzz(<name> SOURCES ... [LIBS ...] CORPUS <folder>)
# A libFuzzer target (LLVMFuzzerTestOneInput). Under clang it is a real fuzzer;
# the test run gives it a short smoke run over its seed corpus.
function(pd_fuzz name)
  if(NOT PD_BUILD_TESTS OR NOT PD_BUILD_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(PD_IS_CLANG)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    # The entry is exported so that the kernel can tell a fuzz target from other programs.
    target_link_options(${name} PRIVATE -fsanitize=fuzzer
                        -Wl,--export-dynamic-symbol=LLVMFuzzerTestOneInput)
  else()
    target_sources(${name} PRIVATE ${PD_SOURCE_ROOT}/cmake/fuzz_driver.cpp)
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus)
  # Leaks are matched to the libraries that made them by the allocation's stack; the fast
  # unwinder stops at the first library built without frame pointers (libjpeg under
  # libgdiplus), so a library's known leak would be reported as an unknown one.
  add_test(NAME fuzz.${name}
           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0
                   ${PD_SOURCE_ROOT}/cmake/fuzz_smoke.sh $<TARGET_FILE:${name}> ${work} ${A_CORPUS})
endfunction()

# pd_bench(<name> SOURCES ... [LIBS ...])
function(pd_bench name)
  if(NOT PD_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark_main)
endfunction()

# pd_subfolders(<var> <folder> ...)
# Adds each named subfolder that has a CMakeLists.txt; lists the ones added in <var>.
function(pd_subfolders var)
  set(added)
  foreach(sub ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/CMakeLists.txt)
      add_subdirectory(${sub})
      list(APPEND added ${sub})
    endif()
  endforeach()
  set(${var} ${added} PARENT_SCOPE)
endfunction()

# pd_deliverable(<name> PARTS <static libraries...> [LIBS ...])
# A delivered shared library made whole from its folders' internal libraries.
function(pd_deliverable name)
  cmake_parse_arguments(A "" "" "PARTS;LIBS" ${ARGN})
  set(parts)
  foreach(part ${A_PARTS})
    if(TARGET ${part})
      list(APPEND parts ${part})
    endif()
  endforeach()
  if(NOT parts)
    return()
  endif()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp "// ${name}: made of its parts.\n")
  add_library(${name} SHARED ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
  # Every object of every part goes in; the parts are linked as well for what they link,
  # and give nothing twice (their symbols are all defined already).
  foreach(part ${parts})
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${part}>)
  endforeach()
  target_link_libraries(${name} PRIVATE ${parts} ${A_LIBS})
endfunction()

# pd_folder(<library> [SHARED] [LIBS ...] [PRIVATE_LIBS ...] [TEST_LIBS ...] [TEST_DEPENDS ...])
# The usual folder: every *.cpp here makes <library>; every tests/*_test.cpp makes the
# test program <library>_test; every fuzz/<x>_fuzz.cpp makes the fuzz target <x>_fuzz
# with the seed corpus fuzz/<x>_seeds/. A new source, test or fuzz target needs no
# change here (re-run cmake).
function(pd_folder name)
  cmake_parse_arguments(A "SHARED" "" "LIBS;PRIVATE_LIBS;TEST_LIBS;TEST_DEPENDS;INCLUDES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(kind STATIC)
  if(A_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${A_INCLUDES})
  target_link_libraries(${name} PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(tests)
    pd_test(${name}_test SOURCES ${tests} LIBS ${name} ${A_TEST_LIBS} DEPENDS ${A_TEST_DEPENDS})
    if(TARGET ${name}_test)
      target_include_directories(${name}_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
      target_compile_definitions(${name}_test PRIVATE
        PD_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    endif()
  endif()

  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(fuzzer ${fuzzers})
    get_filename_component(stem ${fuzzer} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" base ${stem})
    pd_fuzz(${stem} SOURCES ${fuzzer} LIBS ${name} ${A_TEST_LIBS}
            CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${base}_seeds)
  endforeach()
endfunction()

# The targets <target> reaches: itself and the libraries it links, directly or through others.
function(pd_linked_targets target result)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(direct ${current} LINK_LIBRARIES)
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    foreach(item ${direct} ${interface})
      if(item AND TARGET ${item})
        list(APPEND queue ${item})
      endif()
    endforeach()
  endwhile()
  set(${result} ${seen} PARENT_SCOPE)
endfunction()

# Whether <target> links <library>, directly or through the libraries it links.
function(pd_links_library target library result)
  pd_linked_targets(${target} reached)
  if(library IN_LIST reached)
    set(${result} ON PARENT_SCOPE)
  else()
    set(${result} OFF PARENT_SCOPE)
  endif()
endfunction()

# pd_add_leak_checks(): once every folder is added, every test program that links the GDI
# checks each test for GDI objects left behind, and every one that links the kernel for
# registry keys left open (platform/win32/leak_check).
function(pd_add_leak_checks)
  get_property(programs GLOBAL PROPERTY PD_TEST_PROGRAMS)
  foreach(program ${programs})
    if(TARGET win32_gdi_leak_check)
      pd_links_library(${program} win32_gdi uses_gdi)
      if(uses_gdi)
        target_link_libraries(${program} PRIVATE win32_gdi_leak_check)
      endif()
    endif()
    if(TARGET win32_registry_leak_check)
      pd_links_library(${program} win32_kernel uses_kernel)
      if(uses_kernel)
        target_link_libraries(${program} PRIVATE win32_registry_leak_check)
      endif()
    endif()
  endforeach()
endfunction()

# Whether <target>, or a library it links, defines a macro of the system's headers (a name that
# starts with an underscore, as hiredis's _FILE_OFFSET_BITS): the headers read otherwise then.
function(pd_defines_system_macros target result)
  set(found OFF)
  get_target_property(own ${target} COMPILE_DEFINITIONS)
  get_target_property(own_options ${target} COMPILE_OPTIONS)
  set(flags "${own};${own_options}")
  pd_linked_targets(${target} reached)
  foreach(current ${reached})
    get_target_property(definitions ${current} INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(options ${current} INTERFACE_COMPILE_OPTIONS)
    list(APPEND flags "${definitions}" "${options}")
  endforeach()
  foreach(flag ${flags})
    if(flag MATCHES "^(-D)?_[A-Za-z]")
      set(found ON)
    endif()
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# pd_use_test_header(<program>): run at the end of the program's folder, when the libraries it
# links (and their folders' imported targets) are known. The program takes the test header
# compiled once; a program that defines a system header's macro compiles the header itself,
# as its definitions make it (gcc refuses the shared one there, clang would take it as it stands).
function(pd_use_test_header program)
  if(NOT TARGET pd_test_headers)
    return()
  endif()
  pd_defines_system_macros(${program} own)
  if(own)
    target_precompile_headers(${program} PRIVATE <gtest/gtest.h>)
    if(PD_IS_CLANG)
      target_compile_options(${program} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
  else()
    target_precompile_headers(${program} REUSE_FROM pd_test_headers)
  endif()
endfunction()
