# Fuzz targets (*_fuzz.cc, LLVMFuzzerTestOneInput) with TARNEL_FUZZ=ON, built
# with clang (Debian's clang-16: libstdc++ 12 offers std::expected only when
# __cpp_concepts says 202002, which clang 16 supports but does not announce).
# Everything is built with coverage, AddressSanitizer and UBSan; the targets
# link libFuzzer.
if(TARNEL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Asio does not see the coroutines of clang with libstdc++ by itself.
    # The concepts level is left alone where a target is built as C++17
    # (qpdf's module): there it would switch on C++20 parts of the library.
    add_compile_options(
      $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<STREQUAL:$<TARGET_PROPERTY:CXX_STANDARD>,17>>>:-D__cpp_concepts=202002L>
      -Wno-macro-redefined -DASIO_HAS_CO_AWAIT=1 -DASIO_HAS_STD_COROUTINE=1)
  endif()
endif()

# Each module sees only its own headers and those of the modules it declares
# (transitively), so that an include across the layering fails to compile
# instead of linking by luck. The headers of <folder> are linked one by one
# into <build>/include/tarnel_<name>/<prefix>/, where the prefix is the folder
# with a leading "src/" dropped ("src/platform/sim" -> "platform/sim",
# "config" -> "config"). The sub-folders the module is made of (SUBDIRS) keep
# their place below it; other sub-folders are other modules and are not linked.
function(tarnel_module_headers target dir subdirs out_include_dir)
  string(REGEX REPLACE "^src/" "" prefix "${dir}")
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  foreach(sub "" ${subdirs})
    file(MAKE_DIRECTORY ${root}/${prefix}/${sub})
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${sub}/*.h)
    foreach(h ${headers})
      get_filename_component(hname ${h} NAME)
      file(CREATE_LINK ${h} ${root}/${prefix}/${sub}/${hname} SYMBOLIC)
    endforeach()
  endforeach()
  set(${out_include_dir} ${root} PARENT_SCOPE)
endfunction()

# Precompiled headers for the tests: GoogleTest, the JSON library and fmt
# are parsed once per build instead of once per test unit (about a quarter of
# a test unit's time on a cold build). One target makes the header and every
# test executable reuses it: the tests share their compile options, and the
# defines that tell them apart never reach these headers. Only third-party
# headers go here, so the include walls between modules stay as they are.
# (The libraries take none: most of their units include neither header, and
# loading the large header cost those units more than it saved the others.)
# -pthread for all of them, as GLib's flags give some: a header made without
# _REENTRANT is refused by a unit with it.
set(TARNEL_TEST_COMPILE_OPTIONS -pthread)
option(TARNEL_PCH "Precompile the tests' third-party headers" ON)
if(TARNEL_BUILD_TESTS AND TARNEL_PCH)
  add_library(tarnel_test_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/test_pch.cc)
  target_link_libraries(tarnel_test_pch PRIVATE nlohmann_json::nlohmann_json fmt::fmt GTest::gtest)
  target_compile_options(tarnel_test_pch PRIVATE ${TARNEL_TEST_COMPILE_OPTIONS})
  target_precompile_headers(tarnel_test_pch PRIVATE <gtest/gtest.h> <nlohmann/json.hpp> <fmt/format.h>)
endif()

# Every test executable joins this target: `--target native_tests` builds the
# tests and what they need, and nothing else (no page, no benchmarks).
add_custom_target(native_tests)

# tarnel_module(<name> DIR <folder> [SUBDIRS names...] [DEPS libs...] [TEST_DEPS libs...])
# TARNEL_TESTS_OF, when set, lists the modules whose tests a build makes (the
# ThreadSanitizer build: see its preset); unset, every module's are made.
# Builds tarnel_<name> from the folder's *.cc and those of the SUBDIRS named
# (tests excluded; other sub-folders are modules of their own) and, when
# these have *_test.cc files, the <name>_test
# executable registered with CTest. Its include path is its own headers plus
# those of DEPS (and, for the tests, TEST_DEPS).
function(tarnel_module name)
  cmake_parse_arguments(M "" "DIR" "SUBDIRS;DEPS;TEST_DEPS" ${ARGN})
  tarnel_module_headers(tarnel_${name} ${M_DIR} "${M_SUBDIRS}" own_include)
  set(sources "")
  set(tests "")
  set(fuzzers "")
  foreach(sub "" ${M_SUBDIRS})
    set(folder ${CMAKE_CURRENT_SOURCE_DIR}/${M_DIR}/${sub})
    file(GLOB s CONFIGURE_DEPENDS ${folder}/*.cc)
    file(GLOB t CONFIGURE_DEPENDS ${folder}/*_test.cc)
    file(GLOB f CONFIGURE_DEPENDS ${folder}/*_fuzz.cc)
    list(APPEND sources ${s})
    list(APPEND tests ${t})
    list(APPEND fuzzers ${f})
  endforeach()
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(fuzzers)
    list(REMOVE_ITEM sources ${fuzzers})
  endif()
  if(sources)
    add_library(tarnel_${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(tarnel_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(tarnel_${name} ${scope} ${own_include})
  target_link_libraries(tarnel_${name} ${scope} ${M_DEPS})
  if(TARNEL_BUILD_TESTS AND tests AND (NOT DEFINED TARNEL_TESTS_OF OR name IN_LIST TARNEL_TESTS_OF))
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE tarnel_${name} ${M_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name}_test PRIVATE TARNEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    target_compile_options(${name}_test PRIVATE ${TARNEL_TEST_COMPILE_OPTIONS})
    if(TARGET tarnel_test_pch)
      target_precompile_headers(${name}_test REUSE_FROM tarnel_test_pch)
    endif()
    gtest_discover_tests(${name}_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS native)
    add_dependencies(native_tests ${name}_test)
  endif()
  if(TARNEL_FUZZ AND fuzzers)
    foreach(f ${fuzzers})
      get_filename_component(fname ${f} NAME_WE)
      add_executable(${fname} ${f})
      target_link_libraries(${fname} PRIVATE tarnel_${name} ${M_TEST_DEPS})
      target_compile_options(${fname} PRIVATE -fsanitize=fuzzer)
      target_link_options(${fname} PRIVATE -fsanitize=fuzzer)
    endforeach()
  endif()
endfunction()
