# Helpers that give every library the same shape of tests, fuzz targets and benchmarks.
#
#   quendal_test(NAME <exe> LABEL <deliverable> SOURCES ... [LIBS ...] [ENV VAR=VALUE ...])
#   quendal_fuzz(NAME <target> SOURCES ... [LIBS ...] CORPUS <dir> LABEL <deliverable>)
#     (a harness may include fuzz_scratch.h for a per-input scratch folder)
#   quendal_bench(NAME <short name> SOURCES ... [LIBS ...])
#   quendal_fuzz_instrumentation_test()   (fuzz build: checks every library and target has coverage)
#   quendal_loaded_library(<user> <lib>)   (<user> loads the shared library <lib> at run time)
#   quendal_sanitizer_options()   (sanitized tree: every program gets cmake/sanitizer_options.c)
#   quendal_library_pch()   (every C++ library reuses one precompiled header of standard headers)
#
# Message files are found through QUENDAL_MSG_DIR, which tests get pointed at msg/.

set(QUENDAL_MSG_DIR ${CMAKE_SOURCE_DIR}/msg)

# The ordinary test build replays some 190 fuzz targets' corpora through one driver, compiled
# once for all of them.
if(QUENDAL_TESTS AND NOT QUENDAL_FUZZ)
  add_library(quendal_fuzz_replay OBJECT ${CMAKE_CURRENT_LIST_DIR}/fuzz_replay.cpp)
endif()

# quendal_test_paths(<test program> NAME PATH [NAME PATH ...]): each NAME a `const char *`
# expression giving PATH (which may be a generator expression) at run time, from the program's
# own folder.
function(quendal_test_paths target)
  set(args ${ARGN})
  list(LENGTH args n)
  while(n GREATER 1)
    list(POP_FRONT args name path)
    # A folder given with its closing slash keeps it: callers add a file name straight on.
    string(REGEX MATCH "/$" slash "${path}")
    target_compile_definitions(${target} PRIVATE
      "${name}=quendal_test_path(\"$<PATH:RELATIVE_PATH,${path},$<TARGET_FILE_DIR:${target}>>${slash}\")")
    list(LENGTH args n)
  endwhile()
endfunction()

function(quendal_test)
  cmake_parse_arguments(T "" "NAME;LABEL;PART_SIZE" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT QUENDAL_TESTS OR QUENDAL_FUZZ)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} quendal_testing quendal_test_headers GTest::gtest GTest::gmock GTest::gtest_main)
  # Every test suite is a process of its own: a position-dependent program skips the start-up
  # relocation of its own sanitizer-padded data, a sixth of each start.
  target_link_options(${T_NAME} PRIVATE -no-pie)
  target_precompile_headers(${T_NAME} REUSE_FROM quendal_test_pch)
  # The trees' paths go in relative to the program's folder, so that every checkout compiles
  # the same objects and the compiler cache serves a fresh clone (test_paths.h).
  quendal_test_paths(${T_NAME}
    QUENDAL_SOURCE_DIR "${CMAKE_SOURCE_DIR}"
    QUENDAL_TEST_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  # Windows stay in memory unless a test asks for its display (test_display()). The settings
  # come as arguments of env, which runs every listed and declared test.
  # The display tests read their screenshots with tesseract, whose OpenMP threads (one per
  # core, each spinning while it waits) make several readings at once on two cores take twice
  # as long as one thread each; none of the suite's own programs uses OpenMP.
  set(executor env "WIN_DISPLAY=headless" "OMP_THREAD_LIMIT=1" ${T_ENV})
  set_property(TARGET ${T_NAME} PROPERTY CROSSCOMPILING_EMULATOR ${executor})
  # One ctest test per test suite, declared from the program's own listing
  # (cmake/gtest_suites.cmake), so that a suite's tests share one start of the program. The build
  # lists each program once it is linked, beside its other jobs; ctest lists again only a program
  # whose listing is older than the program or the listing's inputs (a tree built one target at
  # a time), as it listed every program, one after another, before its first test.
  # A program whose tests each take many seconds (a database engine's or a server's whole
  # round) names a smaller part, so that no one ctest test holds a two-core run's tail; a test
  # measured slow (cmake/case_seconds.txt) also ends its part.
  if(NOT T_PART_SIZE)
    set(T_PART_SIZE 12)
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_suites")
  file(GENERATE OUTPUT "${base}_list.cmake" CONTENT
"set(TEST_EXECUTABLE [==[$<TARGET_FILE:${T_NAME}>]==])
set(TEST_EXECUTOR [==[${executor}]==])
set(TEST_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(TEST_LABEL [==[${T_LABEL}]==])
set(TEST_ENVIRONMENT [==[QUENDAL_MSG_DIR=${QUENDAL_MSG_DIR}]==])
set(TEST_DISCOVERY_TIMEOUT 60)
set(TEST_PART_SIZE ${T_PART_SIZE})
set(TEST_CASE_SECONDS [==[${CMAKE_SOURCE_DIR}/cmake/case_seconds.txt]==])
set(CTEST_FILE [==[${base}.cmake]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/gtest_suites.cmake]==])
")
  # Beside the program, what its listing is made from; the build's job and ctest's check of a
  # listing older than its inputs read this one list.
  set(listing_inputs "${base}_list.cmake" "${CMAKE_SOURCE_DIR}/cmake/gtest_suites.cmake"
    "${CMAKE_SOURCE_DIR}/cmake/case_seconds.txt")
  add_custom_command(OUTPUT "${base}.cmake"
    COMMAND ${CMAKE_COMMAND} -P "${base}_list.cmake"
    DEPENDS ${T_NAME} ${listing_inputs}
    COMMENT "Listing the tests of ${T_NAME}"
    VERBATIM)
  add_custom_target(${T_NAME}_suites ALL DEPENDS "${base}.cmake")
  set(stale "NOT EXISTS [==[${base}.cmake]==]")
  foreach(input IN ITEMS "$<TARGET_FILE:${T_NAME}>" ${listing_inputs})
    string(APPEND stale " OR\n     NOT [==[${base}.cmake]==] IS_NEWER_THAN [==[${input}]==]")
  endforeach()
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"if(EXISTS [==[$<TARGET_FILE:${T_NAME}>]==])
  if(${stale})
    execute_process(COMMAND [==[${CMAKE_COMMAND}]==] -P [==[${base}_list.cmake]==] RESULT_VARIABLE listed)
    if(NOT listed EQUAL 0)
      file(REMOVE [==[${base}.cmake]==])
      add_test([==[${T_NAME}_NOT_LISTED]==] [==[${T_NAME}_NOT_LISTED]==])
      return()
    endif()
  endif()
  include([==[${base}.cmake]==])
else()
  add_test([==[${T_NAME}_NOT_BUILT]==] [==[${T_NAME}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

function(quendal_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS;LABEL" "SOURCES;LIBS" ${ARGN})
  if(QUENDAL_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_include_directories(${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/cmake)
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY QUENDAL_FUZZ_CORPORA "${F_NAME}=${F_CORPUS}")
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz-corpus/${F_NAME} "${F_CORPUS}\n")
  elseif(QUENDAL_TESTS)
    # In the ordinary test build the target replays its seed corpus once, so every
    # seed is checked by the sanitizers on every run.
    add_executable(${F_NAME} ${F_SOURCES} $<TARGET_OBJECTS:quendal_fuzz_replay>)
    target_include_directories(${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/cmake)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    add_test(NAME ${F_NAME}.replay COMMAND ${F_NAME} ${F_CORPUS})
    # With nothing set, as a person runs it: the harness finds the message files of the build's
    # home beside it.
    set_tests_properties(${F_NAME}.replay PROPERTIES LABELS "${F_LABEL};fuzz")
  endif()
endfunction()

# Targets defined in DIR and the folders below it.
function(_quendal_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _quendal_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# In the fuzz build, a test that every library, stand-in and fuzz target was compiled with
# coverage counters: a library built without them leaves libFuzzer blind inside it.
function(quendal_fuzz_instrumentation_test)
  _quendal_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(files)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    # A library left out of the default build is built only for what links it, and its code
    # is checked there.
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    if(excluded)
      continue()
    endif()
    # The sanitizers' settings are built with no sanitizer at all (the runtime reads them
    # before it is set up): two functions that return a text, with nothing to guide a fuzzer.
    if(target STREQUAL "quendal_sanitizer_options")
      continue()
    endif()
    # The object the libraries' precompiled header is made beside holds no code.
    if(target STREQUAL "quendal_library_pch")
      continue()
    endif()
    if(type STREQUAL "OBJECT_LIBRARY")
      list(APPEND files "$<TARGET_OBJECTS:${target}>")
    elseif(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      list(APPEND files "$<TARGET_FILE:${target}>")
    endif()
  endforeach()
  add_test(NAME fuzz.instrumentation
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/check_fuzz_instrumentation.sh ${files}
    COMMAND_EXPAND_LISTS)
  set_tests_properties(fuzz.instrumentation PROPERTIES LABELS fuzz)
endfunction()

function(quendal_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT QUENDAL_BENCH)
    return()
  endif()
  add_executable(bench_${B_NAME} ${B_SOURCES})
  target_link_libraries(bench_${B_NAME} PRIVATE ${B_LIBS} quendal_bench_ratio quendal_test_headers benchmark::benchmark)
  target_compile_definitions(bench_${B_NAME} PRIVATE QUENDAL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(bench_${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
endfunction()

# quendal_loaded_library(<user> <lib>)
#   <user> loads the shared library <lib> at run time (dlopen by its file name) instead of
#   linking it: <user> sees <lib>'s headers, <lib> is built with it, and every program
#   linking <user> (the static runner too) finds <lib> in its build folder.
function(quendal_loaded_library user lib)
  target_include_directories(${user} PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
  add_dependencies(${user} ${lib})
  target_link_options(${user} INTERFACE "LINKER:-rpath,$<TARGET_FILE_DIR:${lib}>")
  set_property(TARGET ${user} APPEND PROPERTY QUENDAL_LOADED_LIBRARIES ${lib})
endfunction()

# quendal_static_program(<exe> <main> [ORDER <file>] [PREINIT_FIRST <slot>])
#   A program linked with the objects of every project library its object library <main>
#   reaches, shared ones included, so that it loads none of them at start: the release
#   runner, where a short run spent a third of its time in the dynamic loader. The outside
#   libraries of QUENDAL_STATIC_REPLACED give way to the static archives of the library names
#   in QUENDAL_STATIC_OUTSIDE (relocating a dozen shared ones was a quarter of a short run
#   again); the C library, its maths and threads, and names without an archive stay shared.
#   The program lands in <main>'s build folder, beside links to the libraries it loads by
#   name. Call it once every library exists (at the top folder's end, through
#   cmake_language(DEFER)).
#   ORDER names a list, beside <main>'s sources, of the functions a short run calls
#   (scripts/runner-order writes it): lld places them together at the text's start, so that a
#   run faults in a few neighbouring pages of code rather than pages scattered over the whole
#   text. Without lld, or without a list, the program links with the default linker.
#   PREINIT_FIRST names a pre-initialisation slot that must run before every other: the link
#   fails unless the program's array begins with it (cmake/check_preinit_first.sh), since only
#   the order of the objects keeps it there.
function(quendal_static_program name main)
  cmake_parse_arguments(PARSE_ARGV 2 static "" "ORDER;PREINIT_FIRST" "")
  get_target_property(pending ${main} LINK_LIBRARIES)
  set(seen)
  set(objects $<TARGET_OBJECTS:${main}>)
  set(outside)
  set(loaded_at_run_time)
  while(pending)
    list(POP_FRONT pending lib)
    if(lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    if(TARGET ${lib})
      get_target_property(imported ${lib} IMPORTED)
      get_target_property(type ${lib} TYPE)
      if(NOT imported AND type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
        list(APPEND objects $<TARGET_OBJECTS:${lib}>)
        get_target_property(loaded ${lib} QUENDAL_LOADED_LIBRARIES)
        if(loaded)
          list(APPEND loaded_at_run_time ${loaded})
        endif()
        get_target_property(deps ${lib} LINK_LIBRARIES)
        if(deps)
          list(APPEND pending ${deps})
        endif()
        continue()
      elseif(NOT imported AND type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
        if(deps)
          list(APPEND pending ${deps})
        endif()
        continue()
      endif()
    endif()
    if(lib IN_LIST QUENDAL_STATIC_REPLACED)
      continue()
    endif()
    # A library named plainly (the core library's number libraries) comes from its archive
    # where the machine has one, as the outside libraries below do.
    if(lib MATCHES "^[A-Za-z0-9_+-]+$" AND NOT lib MATCHES "^(c|m|dl|rt|pthread)$")
      find_library(archive_${lib} NAMES lib${lib}.a NO_CACHE)
      if(archive_${lib})
        set(lib ${archive_${lib}})
      endif()
    endif()
    list(APPEND outside ${lib})
  endwhile()
  foreach(lib IN LISTS QUENDAL_STATIC_OUTSIDE)
    find_library(archive_${lib} NAMES lib${lib}.a NO_CACHE)
    if(archive_${lib} AND NOT lib MATCHES "^(c|m|dl|rt|pthread)$")
      list(APPEND outside ${archive_${lib}})
    else()
      list(APPEND outside -l${lib})
    endif()
  endforeach()
  add_executable(${name} ${objects})
  target_link_libraries(${name} PRIVATE ${outside} -static-libstdc++ -static-libgcc)
  # Linked at its fixed address, the program has none of its own pointers to relocate at
  # start: as a position-independent one it set some 41,000 of them and copied each page
  # that holds one, a tenth of a short run.
  target_link_options(${name} PRIVATE -no-pie)
  get_target_property(folder ${main} BINARY_DIR)
  # The libraries it loads by name are found through links beside it, so that its run path
  # names one folder: the loader searches each folder of it, and each folder's hardware
  # subfolders, for the C library and its maths before it looks where they are (a folder per
  # library, three in all, cost a short run some seventy file lookups; one costs two dozen,
  # some 18 us warm, under half a percent of a one-page run: going without a run path would
  # need every load by name of the libraries below to look beside the program itself, as the
  # window system's does, and a user's exit or mail library named bare would then be found in
  # another order).
  list(REMOVE_DUPLICATES loaded_at_run_time)
  foreach(lib IN LISTS loaded_at_run_time)
    add_dependencies(${name} ${lib})
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${lib}> ${folder}/$<TARGET_FILE_NAME:${lib}>
      VERBATIM)
  endforeach()
  if(loaded_at_run_time)
    target_link_options(${name} PRIVATE "LINKER:-rpath,${folder}")
  endif()
  if(QUENDAL_LLD AND static_ORDER)
    get_target_property(source ${main} SOURCE_DIR)
    cmake_path(ABSOLUTE_PATH static_ORDER BASE_DIRECTORY ${source})
    # A name the program no longer has is passed over: a stale list costs only speed. The
    # program is written out as a copy writes it, not through a mapping: the page cache keeps a
    # file written in large writes in large blocks, which its runs then map with fewer faults
    # (the same bytes: a short run faults some 35 pages fewer and takes about a sixth less time).
    # A copy of the program made by cp or cat loses that again (some 100 faults more a one-page
    # run): time a copy only as one written in large blocks (dd bs=64M).
    # Each segment also starts on a 2 MB boundary of both the file and the address space, so that
    # the system maps a huge block of the page cache (as the large writes leave it) with one
    # entry: the text a run calls and the read-only data then fault in whole, some 60 faults
    # fewer a one-page run, for 3.5 MB of padding in the file.
    target_link_options(${name} PRIVATE -fuse-ld=lld "LINKER:--symbol-ordering-file=${static_ORDER}"
      "LINKER:--no-warn-symbol-ordering" "LINKER:--no-mmap-output-file" "LINKER:-z,max-page-size=0x200000"
      "LINKER:-z,separate-loadable-segments")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${static_ORDER})
  endif()
  if(static_PREINIT_FIRST)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_SOURCE_DIR}/cmake/check_preinit_first.sh $<TARGET_FILE:${name}> ${static_PREINIT_FIRST}
      VERBATIM)
  endif()
  # Loaded user-exit libraries still find the host's functions, as they did in its libraries.
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON LINKER_LANGUAGE CXX
    RUNTIME_OUTPUT_DIRECTORY ${folder})
endfunction()

# quendal_all_targets(<var>)
#   Every target the tree's folders have made, the top folder's first.
function(quendal_all_targets var)
  set(all)
  set(folders ${CMAKE_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND all ${targets})
    get_property(below DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${below})
  endwhile()
  set(${var} ${all} PARENT_SCOPE)
endfunction()

# Every program of the sanitized tree carries the sanitizers' settings that scripts/test used
# to set (cmake/sanitizer_options.c), so that it runs the same with nothing set. Called once
# every folder has made its targets; the settings' object is built once for all of them. A
# program with settings of its own sets its QUENDAL_OWN_SANITIZER_OPTIONS property.
function(quendal_sanitizer_options)
  add_library(quendal_sanitizer_options OBJECT ${CMAKE_SOURCE_DIR}/cmake/sanitizer_options.c)
  # The runtime asks for the settings before it is set up, and a program built without the
  # sanitizers links the object too.
  target_compile_options(quendal_sanitizer_options PRIVATE -fno-sanitize=all)
  # The symbolizer under its plain name may be a link to the versioned one that the runtime
  # does not take; the versioned one of the compiler's own release first.
  string(REGEX MATCH "^[0-9]+" major "${CMAKE_C_COMPILER_VERSION}")
  find_program(QUENDAL_SYMBOLIZER NAMES llvm-symbolizer-${major} llvm-symbolizer)
  if(QUENDAL_SYMBOLIZER)
    file(REAL_PATH "${QUENDAL_SYMBOLIZER}" symbolizer)
    target_compile_definitions(quendal_sanitizer_options PRIVATE "QUENDAL_SYMBOLIZER=\"${symbolizer}\"")
  endif()
  quendal_all_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(own ${target} QUENDAL_OWN_SANITIZER_OPTIONS)
    if(type STREQUAL "EXECUTABLE" AND NOT own)
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:quendal_sanitizer_options>)
    endif()
  endforeach()
endfunction()

# The standard headers most library sources include are parsed once for the whole tree: a
# sample of library sources compiled in about half the time in the sanitized build (where they
# are nearly half of its compile) and a fifth faster optimised. A library reuses the header
# only where its own options keep it valid (the compilers refuse one made at another
# optimisation level, or take its options over their own); one with C sources or a header of its
# own keeps its compile as it is, and so does a source with options of its own.
# The compiler cache shares the objects built on it within one build folder only (the header's
# path in the build folder is part of their command line), as with the test programs' header.
# Called once every folder has made its targets.
function(quendal_library_pch)
  add_library(quendal_library_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/library_pch.cpp)
  target_precompile_headers(quendal_library_pch PRIVATE
    <algorithm> <cstdio> <cstdlib> <cstring> <map> <memory> <string> <vector>)
  quendal_all_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$" OR
       target STREQUAL "quendal_library_pch")
      continue()
    endif()
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    # A code-generation option of the library's own (an optimisation level, a -f or -m choice)
    # is one the header was not made with: g++ takes the header's options in its place, so a
    # library or a source that chose its code this way is compiled as it was.
    get_target_property(options ${target} COMPILE_OPTIONS)
    list(FILTER options INCLUDE REGEX "^-[Ofm]")
    get_target_property(sources ${target} SOURCES)
    set(c_sources ${sources})
    list(FILTER c_sources INCLUDE REGEX "[.]c$")
    if(own OR reused OR options OR c_sources)
      continue()
    endif()
    target_precompile_headers(${target} REUSE_FROM quendal_library_pch)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
      get_property(source_options SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY COMPILE_OPTIONS)
      if(source_options)
        set_property(SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endforeach()
endfunction()
