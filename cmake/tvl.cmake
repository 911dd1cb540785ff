# Project-wide compile settings and the helpers every folder uses.

set(tvl_warnings -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${tvl_warnings}>")

# Objects must not depend on where the checkout is, so that the compiler cache
# serves one clone's objects to another: in the build root every clone sits at
# the same path (scripts/dev mounts it at /tarvolt), and the debug information
# names the compile folder "." instead of the build folder's absolute path.
# Paths the tests need at run time come from tests/support.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fdebug-compilation-dir=.)
endif()

if(TVL_SANITIZE)
  list(JOIN TVL_SANITIZE "," tvl_san)
  add_compile_options(-fsanitize=${tvl_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${tvl_san})
endif()

# Precompiled headers: the heavy standard and third-party headers are compiled
# once for many targets instead of once per source file. Every library and test
# suite with a few sources gets them: the standard library's, and those of each
# package it uses, directly or through its libraries. They are only ever
# system headers, never the project's own. A source file with compile flags of
# its own compiles without them. Configure with
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON to check that every file includes what
# it uses.
set(tvl_pch_std <algorithm> <array> <chrono> <filesystem> <format> <functional> <map> <memory> <mutex>
    <optional> <span> <sstream> <string> <string_view> <unordered_map> <vector>)
set(tvl_pch_packages
  "spdlog::spdlog=<spdlog/spdlog.h>"
  "fmt::fmt=<fmt/format.h>"
  "toml11::toml11=<toml.hpp>"
  "Vulkan::Headers=<vulkan/vulkan.hpp>"
  "GTest::gtest=<gtest/gtest.h>"
  "GTest::gmock=<gmock/gmock.h>")
# Below this many sources a precompiled header costs more than it saves.
set(tvl_pch_min_sources 3)

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
  # No time stamps in the precompiled headers, so the compiler cache can serve
  # them, and no check of the flags they were made with: targets share a header
  # made by an owner target whose include folders and definitions differ from
  # theirs only where the header's system files do not look.
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp" "SHELL:-Xclang -fno-validate-pch")
endif()

function(tvl_register_precompiled_headers target)
  set_property(GLOBAL APPEND PROPERTY TVL_PCH_TARGETS ${target})
endfunction()

# Every target a target links, directly or through others.
function(tvl_link_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^[$]<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(NOT TARGET ${item})
      continue()
    endif()
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(links ${item} ${prop})
      if(links)
        list(APPEND queue ${links})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Run once all targets exist. Targets whose headers would be made alike share
# one: the same header list, both or neither seeing the renderer's Vulkan
# definitions, both or neither instrumented for fuzzing. The headers are only
# ever system headers, so the targets' other include folders and definitions
# do not change what they hold; each of them compiled on its own took about as
# long as fifteen ordinary sources, and there were some seventy.
function(tvl_add_precompiled_headers)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY TVL_PCH_TARGETS)
  foreach(target ${targets})
    get_target_property(srcs ${target} SOURCES)
    list(FILTER srcs INCLUDE REGEX "\\.cpp$")
    list(LENGTH srcs count)
    if(count LESS tvl_pch_min_sources)
      continue()
    endif()
    tvl_link_closure(${target} closure)
    set(headers ${tvl_pch_std})
    foreach(pair ${tvl_pch_packages})
      string(REGEX REPLACE "=.*$" "" package "${pair}")
      string(REGEX REPLACE "^[^=]*=" "" header "${pair}")
      if(package IN_LIST closure)
        list(APPEND headers ${header})
      endif()
    endforeach()
    set(flavour plain)
    if(tvl_render IN_LIST closure OR tvl_render_instrumented IN_LIST closure)
      set(flavour vulkan)
    endif()
    if(target MATCHES "_instrumented$")
      string(APPEND flavour "_instrumented")
    endif()
    string(MD5 group "${flavour}|${headers}")
    get_property(owner GLOBAL PROPERTY TVL_PCH_OWNER_${group})
    if(NOT owner)
      tvl_add_precompiled_header_owner(owner ${group} ${flavour} "${headers}")
    endif()
    set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM ${owner})
    tvl_skip_precompiled_headers_where_flagged(${target} "${srcs}")
  endforeach()
endfunction()

# The target that makes one shared header: a single empty source, the packages
# the headers come from, and the flags of its flavour. Built only when a target
# using its header is, and without waiting for any of the project's libraries.
function(tvl_add_precompiled_header_owner out group flavour headers)
  string(SUBSTRING ${group} 0 8 id)
  set(owner tvl_pch_${flavour}_${id})
  set(source ${CMAKE_BINARY_DIR}/tvl_pch/${owner}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Makes a precompiled header other targets share.\n")
  add_library(${owner} OBJECT EXCLUDE_FROM_ALL ${source})
  foreach(pair ${tvl_pch_packages})
    string(REGEX REPLACE "=.*$" "" package "${pair}")
    string(REGEX REPLACE "^[^=]*=" "" header "${pair}")
    if(header IN_LIST headers)
      target_link_libraries(${owner} PRIVATE ${package})
    endif()
  endforeach()
  if(flavour MATCHES "^vulkan")
    get_target_property(definitions tvl_render INTERFACE_COMPILE_DEFINITIONS)
    target_compile_definitions(${owner} PRIVATE ${definitions})
  endif()
  if(flavour MATCHES "_instrumented$")
    target_compile_options(${owner} PRIVATE ${tvl_fuzz_library_flags})
  endif()
  list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
  list(TRANSFORM headers APPEND ">")
  target_precompile_headers(${owner} PRIVATE ${headers})
  set_property(GLOBAL PROPERTY TVL_PCH_OWNER_${group} ${owner})
  set(${out} ${owner} PARENT_SCOPE)
endfunction()

# A source with flags of its own compiles without the header (with the check
# off, a header made with other flags would be taken silently).
function(tvl_skip_precompiled_headers_where_flagged target srcs)
  foreach(src ${srcs})
    foreach(prop COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${src} TARGET_DIRECTORY ${target} ${prop})
      if(value)
        set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER CALL tvl_add_precompiled_headers)

set(TVL_FUZZING OFF)
if(TVL_BUILD_FUZZERS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT TVL_SANITIZE STREQUAL "thread")
  set(TVL_FUZZING ON)
endif()

# tvl_library(NAME [DEPS lib...]): a static library of every .cpp file below the
# calling folder (main.cpp excluded). Headers are included as "folder/file.h".
# With fuzzing on, every library also gets an instrumented twin NAME_instrumented
# (see tvl_fuzzer), built only when a fuzz target links it.
function(tvl_library name)
  cmake_parse_arguments(arg "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  # Subfolders with a CMakeLists.txt of their own are libraries of their own.
  file(GLOB_RECURSE subprojects ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(sub ${subprojects})
    get_filename_component(subdir ${sub} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${subdir}/")
  endforeach()
  if(NOT srcs)
    # A folder with no code yet still has a target so others can depend on it.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${arg_DEPS})
    tvl_defer_instrumented_twin(${name})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${arg_DEPS})
  tvl_register_precompiled_headers(${name})
  tvl_defer_instrumented_twin(${name})
endfunction()

# tvl_test_suite(NAME [LIBS lib...]): one GoogleTest executable per kind of test
# file below the calling folder, discovered into CTest.
#   *_test.cpp         plain tests                       label "unit"
#   *_thread_test.cpp  tests of threaded code            label "threads" (also run under TSan)
#   *_gpu_test.cpp     tests that need a window or Vulkan label "gpu"
function(tvl_test_suite name)
  cmake_parse_arguments(arg "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB_RECURSE helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  # Subfolders with a CMakeLists.txt of their own are suites of their own.
  file(GLOB_RECURSE subprojects ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(sub ${subprojects})
    get_filename_component(subdir ${sub} DIRECTORY)
    list(FILTER all EXCLUDE REGEX "^${subdir}/")
    list(FILTER helpers EXCLUDE REGEX "^${subdir}/")
  endforeach()
  set(gpu ${all})
  list(FILTER gpu INCLUDE REGEX "_gpu_test\\.cpp$")
  set(thread ${all})
  list(FILTER thread INCLUDE REGEX "_thread_test\\.cpp$")
  set(unit ${all})
  list(FILTER unit EXCLUDE REGEX "_(gpu|thread)_test\\.cpp$")
  foreach(kind unit thread gpu)
    if(NOT ${kind})
      continue()
    endif()
    if(kind STREQUAL "unit")
      set(exe ${name}_tests)
    else()
      set(exe ${name}_${kind}_tests)
    endif()
    add_executable(${exe} ${${kind}} ${helpers})
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${arg_LIBS} tvl_test_support GTest::gtest_main GTest::gmock)
    tvl_register_precompiled_headers(${exe})
    set(label ${kind})
    if(kind STREQUAL "thread")
      set(label threads)
      # Threads started by a test find the default logger already made.
      target_sources(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/early_logger.cpp)
      target_link_libraries(${exe} PRIVATE spdlog::spdlog)
    endif()
    # Listing a sanitized binary's tests on a loaded machine has taken longer
    # than the default 5 s, which stopped a whole run. Parameterised tests keep
    # their index in the name: a printed value holds raw bytes, pointers too,
    # so its name would change from build to build.
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
      PROPERTIES LABELS ${label} TIMEOUT 300)
  endforeach()
endfunction()

# The fuzz targets' compile options: libFuzzer's coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer. Libraries get the coverage without libFuzzer's main.
set(tvl_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
set(tvl_fuzz_library_flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)

# Link items with each of the project's libraries (tvl_*) replaced by its
# instrumented twin; package and system libraries stay as they are.
function(tvl_instrumented_items out)
  set(items "")
  foreach(item ${ARGN})
    string(REGEX REPLACE "^(tvl_[a-z0-9_]+)$" "\\1_instrumented" item "${item}")
    string(REGEX REPLACE "^([$]<LINK_ONLY:tvl_[a-z0-9_]+)>$" "\\1_instrumented>" item "${item}")
    list(APPEND items "${item}")
  endforeach()
  set(${out} ${items} PARENT_SCOPE)
endfunction()

# Schedules the instrumented twin of a library for the end of its folder, so
# the twin also gets what the folder adds to the library after tvl_library
# (generated sources, definitions, include folders). The twin is built once
# and shared by every fuzz target that links the library.
function(tvl_defer_instrumented_twin name)
  if(TVL_FUZZING)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL tvl_add_instrumented_twin [[${name}]])")
  endif()
endfunction()

function(tvl_add_instrumented_twin name)
  set(twin ${name}_instrumented)
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    add_library(${twin} INTERFACE)
  else()
    get_target_property(srcs ${name} SOURCES)
    add_library(${twin} STATIC EXCLUDE_FROM_ALL ${srcs})
    foreach(prop INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES)
      get_target_property(value ${name} ${prop})
      if(value)
        set_property(TARGET ${twin} PROPERTY ${prop} "${value}")
      endif()
    endforeach()
    target_compile_options(${twin} PRIVATE ${tvl_fuzz_library_flags})
    tvl_register_precompiled_headers(${twin})
    get_target_property(links ${name} LINK_LIBRARIES)
    if(links)
      tvl_instrumented_items(links ${links})
      set_property(TARGET ${twin} PROPERTY LINK_LIBRARIES "${links}")
    endif()
  endif()
  foreach(prop INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
               INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_FEATURES
               INTERFACE_LINK_OPTIONS)
    get_target_property(value ${name} ${prop})
    if(value)
      set_property(TARGET ${twin} PROPERTY ${prop} "${value}")
    endif()
  endforeach()
  # Generated files or tools the folder made the library wait for.
  get_target_property(deps ${name} MANUALLY_ADDED_DEPENDENCIES)
  if(deps)
    add_dependencies(${twin} ${deps})
  endif()
  get_target_property(links ${name} INTERFACE_LINK_LIBRARIES)
  if(links)
    tvl_instrumented_items(links ${links})
    set_property(TARGET ${twin} PROPERTY INTERFACE_LINK_LIBRARIES "${links}")
  endif()
endfunction()

# tvl_fuzzer(NAME SOURCES files... LIBS libs... [RUNS n] [CORPUS dir] [MAX_LEN n]):
# a libFuzzer target of the given sources, compiled with the fuzzer's coverage
# and AddressSanitizer/UndefinedBehaviorSanitizer and linked against the
# instrumented twins of the given libraries (and of everything they use), and a
# short CTest run of it (label "fuzz"). Built only with Clang.
function(tvl_fuzzer name)
  cmake_parse_arguments(arg "" "RUNS;CORPUS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  if(NOT TVL_FUZZING)
    return()
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests
                                             ${PROJECT_SOURCE_DIR}/tools)
  target_compile_options(${name} PRIVATE ${tvl_fuzz_flags})
  target_link_options(${name} PRIVATE ${tvl_fuzz_flags})
  tvl_instrumented_items(libs ${arg_LIBS})
  target_link_libraries(${name} PRIVATE ${libs})
  if(NOT arg_RUNS)
    set(arg_RUNS 20000)
  endif()
  if(NOT arg_MAX_LEN)
    set(arg_MAX_LEN 65536)
  endif()
  set(corpus_args "")
  if(arg_CORPUS)
    # libFuzzer writes new inputs into its first corpus folder: give it a
    # scratch folder and read the seeds from the second.
    set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    file(MAKE_DIRECTORY ${scratch})
    set(corpus_args ${scratch} ${arg_CORPUS})
  endif()
  add_test(NAME fuzz.${name}
    COMMAND ${name} -runs=${arg_RUNS} -max_len=${arg_MAX_LEN} -seed=1 -rss_limit_mb=2048 ${corpus_args})
  # Among the longest tests: started first, so that they do not finish alone
  # at the end of a parallel run.
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 600 COST 1000)
endfunction()
