# Build conventions shared by every component of the SDK.

# Products and sums round separately unless a kernel asks for a fused
# multiply-add explicitly (std::fma, vfmaq_f32).
add_compile_options(-ffp-contract=off -Wall -Wextra)
if(DZ_WERROR)
  add_compile_options(-Werror)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  add_compile_options(-march=x86-64-v3)
endif()

if(DZ_SANITIZE AND DZ_TSAN)
  message(FATAL_ERROR "DZ_SANITIZE and DZ_TSAN exclude each other: use two build folders")
endif()
if(DZ_SANITIZE)
  # GCC's undefined-behaviour set leaves out float-cast-overflow; float to
  # integer casts of outside data are a main fault class here.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow
                      -fno-sanitize-recover=undefined,float-cast-overflow
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # The list names the test sources by their absolute folder, written in
    # as a pattern (its regular-expression characters escaped).
    string(REGEX REPLACE "([][.+?^$(){}|\\])" "\\\\\\1" DZ_UBSAN_TEST_SOURCES
           "${CMAKE_SOURCE_DIR}/tests")
    configure_file(${CMAKE_CURRENT_LIST_DIR}/ubsan_ignore.txt ${CMAKE_BINARY_DIR}/ubsan_ignore.txt
                   @ONLY)
    add_compile_options(-fsanitize-ignorelist=${CMAKE_BINARY_DIR}/ubsan_ignore.txt)
    # Test batches (tests/) leave out the null, alignment and missing-return
    # checks, which were about half of the code UBSan adds to a test batch
    # (most of it in the library's inline header code the batch compiles):
    # AddressSanitizer reports a dereferenced null pointer anyway, x86 loads
    # any alignment, and a missing return is a compile-time warning. The
    # library's own sources keep the whole set, but for the null check in
    # the optimised components (below); the checks of integer arithmetic,
    # casts, bounds and dynamic types stay on in the tests too.
    # An inline function that both compile keeps one copy in a test program,
    # often the test batch's, so in the tests those three checks cover the
    # library's out-of-line code only. The fuzzing build keeps them: there
    # the drivers and kits run the library in the loop.
    if(NOT DZ_BUILD_FUZZ)
      set(DZ_TEST_COMPILE_OPTIONS -fno-sanitize=null,alignment,return)
    endif()
  endif()
endif()
if(DZ_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(DZ_SANITIZE OR DZ_TSAN)
  # GCC 12 reports false maybe-uninitialized warnings in instrumented standard
  # headers.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  # The instrumented build is for finding faults, not for speed. Line tables
  # (-g1) are all a sanitizer report needs; full debug info costs a third
  # more compile time on the template-heavy (Eigen) sources. Assertions stay
  # on, ours and those of the header libraries (Eigen, the JSON reader): a
  # build that hunts faults must not switch off the checks that catch them.
  #
  # Code compiles without optimisation, tests and library alike, but for the
  # components whose loops the tests run over whole images and networks (the
  # engine and its kernels, the image kernels, the beauty filters, the object
  # tracker's search and the detectors' input blobs and anchor decoding, which
  # the face package runs at three input sizes per detection): those compile
  # at -O2, or the test run would cost more than the build saves. Against
  # -O1 they took about as long to compile (2% more) and the test run 4% less
  # CPU time (the programs of the tracker and of the real networks an eighth
  # to a quarter less). For the rest, the instrumented optimiser is about
  # half the compile time (an Eigen-heavy batch 37 s against 21 s at -O0, a
  # test batch 40% less), and the tests call that code on a few points or a
  # small image at a time: the whole test run cost the same CPU time either
  # way. The fuzzing build keeps -O1 everywhere, since there the drivers, the
  # kits and the library all run in the loop.
  foreach(lang C CXX)
    set(flags "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
    string(REGEX REPLACE "-O[23s]" "-O1" flags "${flags}")
    string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" flags "${flags}")
    string(REGEX REPLACE "(^| )-DNDEBUG( |$)" " " flags "${flags}")
    if(NOT DZ_BUILD_FUZZ)
      string(REGEX REPLACE "-O1" "-O0" flags "${flags}")
      # Test code (tests/) compiles without debug information: a quarter to
      # a third less compile time per test batch, and smaller programs to
      # link. A report still names every function; its frames in the library
      # keep their lines. The top-level list hands these flags to the test
      # folders.
      string(REGEX REPLACE "(^| )-g1( |$)" "\\1-g0\\2" DZ_TEST_${lang}_FLAGS_RELWITHDEBINFO
             "${flags}")
    endif()
    # Under clang the line tables go into a .dwo file beside each object
    # (split DWARF), which the links leave alone and the sanitizers'
    # symbolizer reads from the build folder: the library's frames in a
    # report keep their files and lines. Against line tables inside the
    # objects, the build took a tenth less CPU time (the links a third less,
    # the library's objects a tenth less). GCC's sanitizer runtime does not
    # read .dwo files, so under GCC the tables stay in the objects.
    if(CMAKE_${lang}_COMPILER_ID MATCHES "Clang")
      string(REGEX REPLACE "(^| )-g1( |$)" "\\1-g1 -gsplit-dwarf\\2" flags "${flags}")
    endif()
    set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "${flags}")
  endforeach()
  # The components' archives are thin (they name their objects instead of
  # copying them): they only feed the build's own links, and a copy of some
  # 50 MB of instrumented objects per archive bought nothing.
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
  endforeach()
  # Each function and object in its own section, and the links keep only
  # what a program reaches: a program linked on the components' archives
  # (the tools, and the test programs that keep them, below) pulls whole
  # unity objects out of them, most of whose code it never calls; their code
  # was a third smaller, for the same CPU time.
  if(NOT DZ_BUILD_FUZZ)
    add_compile_options(-ffunction-sections -fdata-sections)
    add_link_options(-Wl,--gc-sections)
    set(optimised mvr_.* mvrwrapper sdk_model_layers sdk_imgproc_ops imgbase velrix_.* sdk_cv.*
        dz_beautify_filters dz_object_tracker sdk_detect)
    list(JOIN optimised "|" optimised)
    set(DZ_OPTIMISED_COMPONENTS "^(${optimised})$")
  endif()
endif()

# The sanitizer test builds link their test programs against one shared
# library of every component (dz_test_components) instead of a copy of the
# components' instrumented code in each program: the programs were 40-140 MB
# each, some 230 of them, and a fresh ASan build folder took 12-13 GB (the
# ThreadSanitizer one 6 GB), more than a CI machine had free on one run. The
# components' symbols are visible in these builds so the shared library
# exports them; libdu_zadero.so still
# exports only its C interface (its version script). The programs compile as
# before (the components' include folders and definitions come through the
# usual links); only their link swaps the components' archives for the
# shared library (cmake/link_shared_components.sh).
option(DZ_TEST_SHARED_COMPONENTS "Link the instrumented test programs against one shared library of the components" ON)
if((DZ_SANITIZE OR DZ_TSAN) AND NOT DZ_BUILD_FUZZ AND DZ_TEST_SHARED_COMPONENTS)
  set(DZ_LINK_SHARED_COMPONENTS ON)
  set(CMAKE_CXX_VISIBILITY_PRESET default)
  set(CMAKE_C_VISIBILITY_PRESET default)
  set(CMAKE_VISIBILITY_INLINES_HIDDEN OFF)
else()
  set(DZ_LINK_SHARED_COMPONENTS OFF)
endif()

# A faster linker where Debian has one: links are a good part of the build
# (the instrumented libraries of 140-180 MB, the tools and the programs). One
# thread per link: the build runs links side by side already, and a linker's
# own threads add CPU time. On one thread lld took 20-28% less CPU time than
# mold for the same test programs; mold, where only it is installed, stays in
# the foreground (no fork), so the build's time counts all its work.
find_program(DZ_LLD ld.lld)
find_program(DZ_MOLD mold)
if(DZ_LLD)
  add_link_options(-fuse-ld=lld -Wl,--threads=1)
elseif(DZ_MOLD)
  add_link_options(-fuse-ld=mold -Wl,--no-threads,--no-fork)
endif()

set(DZ_SOURCE_ROOT ${CMAKE_SOURCE_DIR})
set(DZ_TEST_DATA_DIR ${CMAKE_SOURCE_DIR}/tests/data)

# Components and test programs compile as unity batches: each batch parses
# the shared headers once and generates the inline template code they share
# (the standard containers, Eigen, GoogleTest) once instead of once per file.
# That is most of the instrumented build's time. Up to 16 sources a batch,
# a target's sources split evenly over its batches: against 8, merging took
# from a few per cent up to two fifths off the CPU time of a target that had
# several batches (small kernel sources gain most, the 3D renderer's tests
# 29%), while a batch still compiles in well under a minute. A component
# whose sources are each heavy (Eigen solvers) sets a smaller size beside it,
# so no single object holds up a 2-core build. A test source whose helpers
# would clash with a neighbour's keeps them in a namespace named after the
# file and joins the batches. A target stays out of the batches only when its
# sources clash (file-local names defined twice); a single source that clashes
# is marked SKIP_UNITY_BUILD_INCLUSION beside it.
option(DZ_UNITY_BUILD "Compile components and tests as unity batches" ON)
set(DZ_UNITY_BATCH_SIZE 16)
set(DZ_NO_UNITY_TARGETS "")
include(${CMAKE_CURRENT_LIST_DIR}/DzUnitySkips.cmake)

function(dz_unity_batches name)
  if(NOT DZ_UNITY_BUILD OR name IN_LIST DZ_NO_UNITY_TARGETS)
    return()
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON
                        UNITY_BUILD_BATCH_SIZE ${DZ_UNITY_BATCH_SIZE})
  # Sources added later with target_sources count too: the list is read when
  # the target's folder has been processed. (A deferred call expands its
  # arguments when it runs, so the name is written into it now.)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL dz_unity_skip_sources [[${name}]])")
endfunction()

function(dz_unity_skip_sources name)
  get_target_property(sources ${name} SOURCES)
  set(count 0)
  foreach(src IN LISTS sources)
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${DZ_SOURCE_ROOT} ${abs})
    get_source_file_property(skipped ${src} SKIP_UNITY_BUILD_INCLUSION)
    if(rel IN_LIST DZ_UNITY_SKIP_SOURCES)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    elseif(NOT skipped AND src MATCHES "\\.(cpp|cc|cxx)$")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  # Batches of even size: 17 sources make batches of 9 and 8, not 16 and 1,
  # so one object does not take twice as long as the rest.
  get_target_property(size ${name} UNITY_BUILD_BATCH_SIZE)
  if(size GREATER 0 AND count GREATER size)
    math(EXPR batches "(${count} + ${size} - 1) / ${size}")
    math(EXPR size "(${count} + ${batches} - 1) / ${batches}")
    set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${size})
  endif()
endfunction()

# dz_add_component(<name> SOURCES ... [PUBLIC_INCLUDES ...] [PRIVATE_INCLUDES ...]
#                  [DEPS ...] [PRIVATE_DEPS ...])
# One static library per component; all of them end up inside libdu_zadero.so.
function(dz_add_component name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_INCLUDES;PRIVATE_INCLUDES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  dz_unity_batches(${name})
  if(DZ_OPTIMISED_COMPONENTS AND name MATCHES "${DZ_OPTIMISED_COMPONENTS}")
    target_compile_options(${name} PRIVATE -O2)
    # The null check sits on every load and store of their loops, and cost
    # the test run about a tenth of its CPU time (the tracker's programs
    # 14%): AddressSanitizer reports a load or store through a null pointer
    # as it is. The other checks stay, alignment among them (the kernels run
    # on Arm too).
    if(DZ_SANITIZE)
      target_compile_options(${name} PRIVATE -fno-sanitize=null)
    endif()
  endif()
  target_include_directories(${name} PUBLIC ${A_PUBLIC_INCLUDES} PRIVATE ${A_PRIVATE_INCLUDES})
  target_link_libraries(${name} PUBLIC dz_common ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY DZ_COMPONENTS ${name})
endfunction()

# The headers most test files include (GoogleTest, the standard containers,
# Eigen, the JSON reader, OpenCV's core, the network schema) are parsed once
# for all test programs: one small executable (same kind of target as the
# tests, so the same code-model flags) precompiles them and every test reuses
# that header.
# Under clang that takes 15-20% off a test batch that includes Eigen or
# OpenCV; batches that include none of them cost the same.
option(DZ_PRECOMPILE_TEST_HEADERS "Precompile the common test headers once for all tests" ON)
function(dz_gtest_pch_target)
  if(TARGET dz_gtest_pch OR NOT DZ_PRECOMPILE_TEST_HEADERS)
    return()
  endif()
  set(stub ${CMAKE_BINARY_DIR}/dz_gtest_pch/gtest_pch.cpp)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "int main() { return 0; }\n")
  endif()
  add_executable(dz_gtest_pch EXCLUDE_FROM_ALL ${stub})
  find_package(Eigen3 3.3 REQUIRED NO_MODULE)
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(dz_gtest_pch PRIVATE GTest::gmock GTest::gtest Eigen3::Eigen
                        nlohmann_json::nlohmann_json dz::opencv caffe_proto)
  target_compile_definitions(dz_gtest_pch PRIVATE DZ_TEST_DATA_DIR="${DZ_TEST_DATA_DIR}")
  target_precompile_headers(dz_gtest_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <deque> <fstream>
    <functional> <map> <memory> <mutex> <random> <set> <sstream> <string> <thread> <vector>
    <Eigen/Dense> <Eigen/Geometry> <nlohmann/json.hpp> <opencv2/core.hpp> <opencv2/imgproc.hpp>
    <caffe/proto/caffe.pb.h>)
endfunction()

# The network schema's generated header is the largest single header the
# sources parse: about 2 s of every batch that includes it under the
# sanitizers, some fifty test batches and most of the engine's. It is in the
# tests' precompiled header (a test batch that never uses it loads it for
# about 0.1 s) and each component whose batches nearly all include it
# precompiles it for them.
function(dz_precompile_network_schema name)
  target_precompile_headers(${name} PRIVATE <caffe/proto/caffe.pb.h>)
endfunction()

# Each test program is one CTest entry running all its cases in one process:
# starting a sanitizer-instrumented process per case cost about five times the
# CPU time of the cases themselves. DZ_CTEST_PER_CASE=ON registers every case
# as its own entry (finer reports, slower runs).
option(DZ_CTEST_PER_CASE "Register every GoogleTest case as its own CTest entry" OFF)

# Every test runs with these variables. llvmpipe rasterises on the calling
# thread (LP_NUM_THREADS=0): its worker threads, still alive at exit, crashed
# LeakSanitizer's tracer now and then after all cases had passed, and a GL
# kit's own setenv depends on the order of static initialisers. GL test images
# are small, so the threads bought nothing. Mesa's shader disk cache is off
# (MESA_SHADER_CACHE_DISABLE) for the same reason: with it on, the tracer
# crashed at the exit of a program whose cases had all passed, in every CTest
# run of it; and a cache that outlives the run makes a run depend on the ones
# before it. llvmpipe compiles shaders without LLVM's optimisation passes
# (GALLIVM_PERF=nopt): compiling them was about half the CPU time of the GL
# programs (LLVM's code generator, under the sanitizer's allocator), while
# drawing the small test images unoptimised costs little; the GL programs
# took 20-50% less CPU time. Under ThreadSanitizer the
# suppressions name third-party libraries only, each with its reason, and
# tests that ask for impossible allocations get a null back as under ASan.
# OpenBLAS, which Debian's OpenCV loads for its linear algebra, starts a
# worker per core in every process that links it, and those workers spin on
# sched_yield before they sleep: a program of death tests (each case its own
# process) spent 7 s of system time on them against 1 s of its own work. No
# test runs BLAS work big enough to split (OPENBLAS_NUM_THREADS=1).
set(DZ_TEST_ENVIRONMENT "LP_NUM_THREADS=0" "MESA_SHADER_CACHE_DISABLE=true" "GALLIVM_PERF=nopt"
    "OPENBLAS_NUM_THREADS=1")
# The leak checker does not follow __tls_get_addr (intercept_tls_get_addr=0):
# with it, clang's leak checker can record a dynamic TLS block of bogus bounds
# for a library Mesa loads, and its tracer then crashes at exit after every
# case has passed. Which program it hits depends on the sizes of its heap and
# environment, not on its code: the mask-effect program did so in every CTest
# run once its GL cases grew, and never when started from a shell.
if(DZ_SANITIZE)
  list(APPEND DZ_TEST_ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
       "ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0")
endif()
if(DZ_TSAN)
  list(APPEND DZ_TEST_ENVIRONMENT
       "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:allocator_may_return_null=1:\
suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan.supp")
endif()

# Test kits that many programs list among their sources (two of them hold a
# whole stb codec; the detector kit is listed by six programs): each compiles
# once, into an object library made for its first program (with that
# program's dependencies and include folders), and every program takes its
# objects.
set(DZ_SHARED_TEST_SOURCES
    tests/du_zadero/effect/package/effect_package_kit.cpp
    tests/du_zadero/deps/sdk_framework/fast_image/kit/velrix_photo.cpp
    tests/sdk_detect/detect_test_kit.cpp)
function(dz_shared_test_sources sources_var deps includes)
  set(sources "")
  foreach(src IN LISTS ${sources_var})
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${DZ_SOURCE_ROOT} ${abs})
    if(NOT rel IN_LIST DZ_SHARED_TEST_SOURCES)
      list(APPEND sources ${src})
      continue()
    endif()
    string(MAKE_C_IDENTIFIER ${rel} id)
    set(kit dz_kit_${id})
    if(NOT TARGET ${kit})
      add_library(${kit} OBJECT ${abs})
      target_include_directories(${kit} PRIVATE ${DZ_SOURCE_ROOT}/tests/common ${includes})
      target_link_libraries(${kit} PRIVATE ${deps} GTest::gmock GTest::gtest)
      target_compile_definitions(${kit} PRIVATE DZ_TEST_DATA_DIR="${DZ_TEST_DATA_DIR}")
      if(DZ_OPTIMISED_COMPONENTS AND rel IN_LIST DZ_OPTIMISED_TEST_SOURCES)
        target_compile_options(${kit} PRIVATE -O1)
      endif()
    endif()
    list(APPEND sources $<TARGET_OBJECTS:${kit}>)
  endforeach()
  set(${sources_var} ${sources} PARENT_SCOPE)
endfunction()

# Reference implementations in test code that the tests run over many
# shapes and pixels: at -O0 they were most of their programs' run time (the
# convolution oracle 85% of its program), so in the instrumented builds they
# compile at -O1, outside the batches and without the precompiled header
# (made at -O0). So do the kits that walk whole frames per test: the makeup
# pass classifier (every pixel against every triangle), the beauty filters'
# sampler and the photograph's decoder.
set(DZ_OPTIMISED_TEST_SOURCES
    tests/mvrwrapper/kernels/conv2d/conv2d_test_util.cpp
    tests/mvrwrapper/kernels/conv2d/winograd/winograd_oracle.cpp
    tests/du_zadero/makeup/makeup_pass_kit.cpp
    tests/du_zadero/beautify/filters/filters_kit.cpp
    tests/du_zadero/deps/sdk_framework/fast_image/kit/velrix_photo.cpp)
function(dz_optimise_test_sources name)
  # The optimised components are listed only where the rest compiles at -O0.
  if(NOT DZ_OPTIMISED_COMPONENTS)
    return()
  endif()
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${DZ_SOURCE_ROOT} ${abs})
    if(rel IN_LIST DZ_OPTIMISED_TEST_SOURCES)
      set_source_files_properties(${src} TARGET_DIRECTORY ${name} PROPERTIES
                                  COMPILE_OPTIONS -O1 SKIP_UNITY_BUILD_INCLUSION ON
                                  SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# dz_add_test(<name> SOURCES ... [DEPS ...]): one GoogleTest executable per
# component, registered with CTest as above.
function(dz_add_test name)
  if(NOT DZ_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;INCLUDES" ${ARGN})
  dz_gtest_pch_target()
  dz_shared_test_sources(A_SOURCES "${A_DEPS}" "${A_INCLUDES}")
  add_executable(${name} ${A_SOURCES})
  dz_unity_batches(${name})
  dz_optimise_test_sources(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${DZ_SOURCE_ROOT}/tests/common ${A_INCLUDES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE DZ_TEST_DATA_DIR="${DZ_TEST_DATA_DIR}")
  if(DZ_PRECOMPILE_TEST_HEADERS)
    target_precompile_headers(${name} REUSE_FROM dz_gtest_pch)
    # The header is precompiled for C++ only; C sources (layout checks) go
    # without it, and outside the batches (a C batch would look for a C
    # header).
    foreach(src IN LISTS A_SOURCES)
      if(src MATCHES "\\.c$")
        set_source_files_properties(${src} TARGET_DIRECTORY ${name} PROPERTIES
                                    SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  set(env ${DZ_TEST_ENVIRONMENT})
  if(DZ_CTEST_PER_CASE)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         PROPERTIES ENVIRONMENT "${env}")
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  endif()
endfunction()

# dz_add_bench(<name> SOURCES ... [DEPS ...]): a Google Benchmark program that
# runs our kernel and its peer on one input and prints our time / peer time.
function(dz_add_bench name)
  if(NOT DZ_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE dz_bench_main ${A_DEPS})
  set_property(GLOBAL APPEND PROPERTY DZ_BENCHES ${name})
endfunction()

# Links every registered component, whole, into the shared library <target>.
# The archives are named explicitly inside --whole-archive (components also
# link each other, which the WHOLE_ARCHIVE link feature refuses); the plain
# targets after them bring their external libraries and usage requirements.
function(dz_link_whole_components target)
  get_property(components GLOBAL PROPERTY DZ_COMPONENTS)
  set(whole_archives "-Wl,--whole-archive")
  foreach(component IN LISTS components)
    list(APPEND whole_archives "$<TARGET_FILE:${component}>")
  endforeach()
  list(APPEND whole_archives "-Wl,--no-whole-archive")
  target_link_libraries(${target} PRIVATE ${whole_archives} ${components})
  add_dependencies(${target} ${components})
endfunction()

# dz_executables(<out_var>): every executable target of the build, each as
# <folder>|<target>.
function(dz_executables out_var)
  set(dirs ${CMAKE_SOURCE_DIR})
  set(found "")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        list(APPEND found "${dir}|${target}")
      endif()
    endforeach()
  endwhile()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# Links every registered component into libdu_zadero.so. Whole archives keep
# the exported entry points and the load-time registrations; the version
# script keeps everything but the C interface local.
function(dz_finish_shared_library)
  include(GNUInstallDirs)
  include(CMakePackageConfigHelpers)
  # The headers' folder in an installed copy, for the install rule and the
  # package's include path alike: a packager's CMAKE_INSTALL_INCLUDEDIR moves
  # both.
  set(DZ_INSTALL_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/du_zadero)
  add_library(du_zadero SHARED ${DZ_SOURCE_ROOT}/du_zadero/src/library_entry.cpp)
  target_include_directories(du_zadero PUBLIC
    $<BUILD_INTERFACE:${DZ_SOURCE_ROOT}/du_zadero/include>
    $<INSTALL_INTERFACE:${DZ_INSTALL_INCLUDE_DIR}>)
  dz_link_whole_components(du_zadero)
  # clang leaves the sanitizer runtimes out of a shared library (the program
  # that loads it brings them), so an instrumented clang build cannot ask for
  # every symbol to resolve at link time.
  set(no_undefined -Wl,--no-undefined)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (DZ_SANITIZE OR DZ_TSAN))
    set(no_undefined "")
  endif()
  target_link_options(du_zadero PRIVATE
    -Wl,--version-script=${DZ_SOURCE_ROOT}/du_zadero/exports.map ${no_undefined})
  set_target_properties(du_zadero PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    LINK_DEPENDS ${DZ_SOURCE_ROOT}/du_zadero/exports.map)
  # An instrumented library leaves its sanitizer runtime to the program: a
  # program built on an installed instrumented copy links it too.
  if(DZ_SANITIZE)
    target_link_options(du_zadero INTERFACE -fsanitize=address,undefined,float-cast-overflow)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      # clang links UBSan's C++ part (and the C++ library it needs) only into
      # C++ programs; a C program on this library needs both.
      target_link_options(du_zadero INTERFACE -fsanitize-link-c++-runtime)
      target_link_libraries(du_zadero INTERFACE stdc++)
    endif()
  elseif(DZ_TSAN)
    target_link_options(du_zadero INTERFACE -fsanitize=thread)
  endif()

  install(TARGETS du_zadero EXPORT du_zadero-targets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY ${DZ_SOURCE_ROOT}/du_zadero/include/ DESTINATION ${DZ_INSTALL_INCLUDE_DIR})
  install(EXPORT du_zadero-targets NAMESPACE du_zadero::
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/du_zadero)
  # The converted open networks (model packages) go to share/du_zadero/models;
  # the package config names that folder du_zadero_MODEL_DIR. A build without
  # the converter installs none, and the config leaves the variable unset.
  set(DZ_INSTALL_MODEL_DIR ${CMAKE_INSTALL_DATADIR}/du_zadero/models)
  set(DZ_INSTALLS_MODELS OFF)
  if(TARGET dz_real_models)
    set(DZ_INSTALLS_MODELS ON)
    install(DIRECTORY ${CMAKE_BINARY_DIR}/real_models/ DESTINATION ${DZ_INSTALL_MODEL_DIR}
            FILES_MATCHING PATTERN "*.model")
  endif()
  configure_package_config_file(${DZ_SOURCE_ROOT}/cmake/du_zadero-config.cmake.in
    ${CMAKE_BINARY_DIR}/du_zadero-config.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/du_zadero
    PATH_VARS DZ_INSTALL_MODEL_DIR)
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/du_zadero-config-version.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/du_zadero-config.cmake
                ${CMAKE_BINARY_DIR}/du_zadero-config-version.cmake
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/du_zadero)
endfunction()

# The fuzz programs (executables named fuzz_*, wherever their folder is) are
# one list: the folders define them when DZ_FUZZ_PROGRAMS is on, with their
# sources and libraries only, and this function finishes them for the build
# at hand.
# make fuzz (DZ_BUILD_FUZZ): each becomes a libFuzzer program, built by the
# target dz_fuzz_targets and listed with its seed folder in fuzz_targets.txt
# for scripts/run-fuzzers.sh.
# make test (the clang sanitizer build): each links a replay main instead
# (tests/common/fuzz_replay_main.cpp) and is a CTest test that runs its seeds
# once, so a fuzz program that stops building breaks the test build.
# Seeds are checked in beside the program: the folder its DZ_FUZZ_SEEDS
# property names, else corpus/<stem> for the program of <stem>_fuzz.cpp, else
# the folder's shared corpus/ (when that holds files, not one folder per
# program).
if(DZ_BUILD_FUZZ OR (DZ_BUILD_TESTS AND DZ_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
  set(DZ_FUZZ_PROGRAMS ON)
else()
  set(DZ_FUZZ_PROGRAMS OFF)
endif()
function(dz_collect_fuzz_targets)
  if(NOT DZ_FUZZ_PROGRAMS)
    return()
  endif()
  if(NOT DZ_BUILD_FUZZ)
    add_library(dz_fuzz_replay OBJECT ${DZ_SOURCE_ROOT}/tests/common/fuzz_replay_main.cpp)
    set_source_files_properties(${DZ_SOURCE_ROOT}/tests/common/fuzz_replay_main.cpp
                                TARGET_DIRECTORY dz_fuzz_replay PROPERTIES
                                COMPILE_OPTIONS "${DZ_TEST_COMPILE_OPTIONS}")
  endif()
  dz_executables(executables)
  set(found "")
  set(lines "")
  foreach(executable IN LISTS executables)
    string(REGEX REPLACE ".*\\|" "" target "${executable}")
    if(NOT target MATCHES "^fuzz_")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(GET sources 0 first)
    get_filename_component(stem ${first} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" stem ${stem})
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(seeds ${target} DZ_FUZZ_SEEDS)
    if(NOT seeds)
      set(seeds "-")
      file(GLOB shared_dirs LIST_DIRECTORIES true ${source_dir}/corpus/*)
      set(has_subdirs OFF)
      foreach(entry IN LISTS shared_dirs)
        if(IS_DIRECTORY ${entry})
          set(has_subdirs ON)
        endif()
      endforeach()
      if(IS_DIRECTORY ${source_dir}/corpus/${stem})
        set(seeds ${source_dir}/corpus/${stem})
      elseif(IS_DIRECTORY ${source_dir}/corpus AND NOT has_subdirs)
        set(seeds ${source_dir}/corpus)
      endif()
    endif()
    list(APPEND found ${target})
    string(APPEND lines "${target} $<TARGET_FILE:${target}> ${seeds}\n")
    if(DZ_BUILD_FUZZ)
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address)
      target_link_options(${target} PRIVATE -fsanitize=fuzzer,address)
    else()
      target_link_libraries(${target} PRIVATE dz_fuzz_replay)
      set(replay_seeds)
      if(NOT seeds STREQUAL "-")
        set(replay_seeds ${seeds})
      endif()
      add_test(NAME ${target} COMMAND $<TARGET_FILE:${target}> ${replay_seeds})
      # As scripts/run-fuzzers.sh runs them (the suppressions name leaks
      # of system libraries on malformed input); without the __tls_get_addr
      # interception, as every test (DZ_TEST_ENVIRONMENT).
      set_tests_properties(${target} PROPERTIES ENVIRONMENT
        "${DZ_TEST_ENVIRONMENT};\
ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:intercept_tls_get_addr=0;\
LSAN_OPTIONS=suppressions=${DZ_SOURCE_ROOT}/cmake/lsan_fuzz.supp:print_suppressions=0")
    endif()
  endforeach()
  if(NOT DZ_BUILD_FUZZ)
    return()
  endif()
  add_custom_target(dz_fuzz_targets)
  if(found)
    add_dependencies(dz_fuzz_targets ${found})
  endif()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.txt CONTENT "${lines}")
endfunction()

# The shared library of every component for the test programs, and the link
# step of each program under tests/ that swaps the components' archives on
# its command line for it (see DZ_TEST_SHARED_COMPONENTS above). A program
# whose target sets DZ_STATIC_COMPONENTS keeps the archives: one that wraps
# a component's function at link time (-Wl,--wrap reaches only the calls
# linked into the program), or one that checks what a component registers
# at load when it is alone in the process.
function(dz_link_tests_on_shared_components)
  if(NOT DZ_LINK_SHARED_COMPONENTS OR NOT DZ_BUILD_TESTS)
    return()
  endif()
  get_property(components GLOBAL PROPERTY DZ_COMPONENTS)
  set(stub ${CMAKE_BINARY_DIR}/dz_test_components/stub.cpp)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "// Every component, whole, for the test programs to link.\n")
  endif()
  add_library(dz_test_components SHARED ${stub})
  dz_link_whole_components(dz_test_components)
  set(lines "")
  foreach(component IN LISTS components)
    string(APPEND lines "$<TARGET_FILE:${component}>\n")
  endforeach()
  set(out_dir ${CMAKE_BINARY_DIR}/dz_test_components)
  set_target_properties(dz_test_components PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${out_dir})
  set(list_file ${out_dir}/archives.txt)
  file(GENERATE OUTPUT ${list_file} CONTENT "${lines}")
  set(launcher ${DZ_TOOL_ENV} bash ${DZ_SOURCE_ROOT}/cmake/link_shared_components.sh
      ${list_file} ${out_dir}/libdz_test_components.so)

  dz_executables(executables)
  foreach(entry IN LISTS executables)
    string(REGEX REPLACE "\\|.*" "" dir "${entry}")
    string(REGEX REPLACE ".*\\|" "" target "${entry}")
    file(RELATIVE_PATH rel ${DZ_SOURCE_ROOT} ${dir})
    get_target_property(static ${target} DZ_STATIC_COMPONENTS)
    if(rel MATCHES "^tests(/|$)" AND NOT static)
      set_target_properties(${target} PROPERTIES C_LINKER_LAUNCHER "${launcher}"
                            CXX_LINKER_LAUNCHER "${launcher}")
      add_dependencies(${target} dz_test_components)
    endif()
  endforeach()
endfunction()
