# Test helpers shared by every module's tests/ folder.

include(GoogleTest)
find_package(GTest REQUIRED)

# vek_add_gtest(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l1 l2] [FIXTURES f1] [ENV VAR=x]
#               [SERIAL])
# Builds one GoogleTest program and registers each of its tests with CTest. SERIAL runs its tests
# with no other test beside them: for tests that measure time against the wall clock.
function(vek_add_gtest name)
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS;FIXTURES;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock
                                        Threads::Threads)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  # Discovered tests take each property as one value: a list would lose all but its first entry.
  # Several fixtures are therefore gathered behind one setup step that requires them all.
  list(LENGTH ARG_FIXTURES fixture_count)
  if(fixture_count GREATER 1)
    add_test(NAME ${name}_fixtures_setup COMMAND ${CMAKE_COMMAND} -E true)
    set_tests_properties(${name}_fixtures_setup PROPERTIES FIXTURES_SETUP ${name}_fixtures
                                                           FIXTURES_REQUIRED "${ARG_FIXTURES}")
    set(ARG_FIXTURES ${name}_fixtures)
  endif()
  if(ARG_FIXTURES)
    list(APPEND props FIXTURES_REQUIRED ${ARG_FIXTURES})
  endif()
  list(LENGTH ARG_ENV env_count)
  if(env_count GREATER 1)
    message(FATAL_ERROR "vek_add_gtest(${name}): ENV takes one VAR=value, not ${ARG_ENV}")
  endif()
  if(ARG_ENV)
    list(APPEND props ENVIRONMENT ${ARG_ENV})
  endif()
  if(ARG_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ${props})
endfunction()

# vek_add_fixture_script(NAME SCRIPT path OUTDIR dir)
# Registers a CTest setup step that runs a fixture script (bash) once before the tests that
# name NAME in FIXTURES. The script gets the output folder as its first argument and writes
# only there; it should skip work whose output already exists.
function(vek_add_fixture_script name)
  cmake_parse_arguments(ARG "" "SCRIPT;OUTDIR" "ARGS" ${ARGN})
  add_test(NAME ${name}_setup COMMAND bash ${ARG_SCRIPT} ${ARG_OUTDIR} ${ARG_ARGS})
  set_tests_properties(${name}_setup PROPERTIES FIXTURES_SETUP ${name} TIMEOUT 600)
endfunction()

# vek_run_serial(TEST...): tests that time animations or sound against the wall clock run with no
# other test beside them, so a busy machine (CI may have two cores) does not skew what they measure.
function(vek_run_serial)
  set_tests_properties(${ARGN} PROPERTIES RUN_SERIAL TRUE)
endfunction()

# The QML helpers every Qt Quick test suite shares (`import VekTesting 1.0`: Timing, for reading
# animation timings on the animation clock). Each suite's runner gets this folder with -import, so
# that one copy serves them all.
set(VEK_QML_TEST_IMPORTS ${CMAKE_SOURCE_DIR}/common/testing/qml)

# Sanitiser settings for tests that run our Qt programs: LeakSanitizer's suppressions for system
# libraries, and under ThreadSanitizer Qt's own threads (not instrumented) left out.
set(VEK_VIEWER_TEST_ENV "")
if(VEK_SANITIZE MATCHES "address")
  set(VEK_VIEWER_TEST_ENV "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/sanitizers/lsan.supp")
elseif(VEK_SANITIZE MATCHES "thread")
  set(VEK_VIEWER_TEST_ENV
      "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=${CMAKE_SOURCE_DIR}/scripts/sanitizers/tsan.supp")
endif()

# vek_add_viewer_screenshots(NAME PROGRAM OUTDIR): the end-to-end screenshot run of a viewer
# program (qml/tests/viewer_screenshots.sh: start screen and a playing clip, shots kept in
# OUTDIR) on an X server of its own; needs ffmpeg for the clip and the grabs.
function(vek_add_viewer_screenshots name program outdir)
  find_program(VEK_FFMPEG_FOR_SCREENSHOTS ffmpeg)
  if(NOT VEK_FFMPEG_FOR_SCREENSHOTS)
    return()
  endif()
  add_test(NAME ${name}
           COMMAND bash ${CMAKE_SOURCE_DIR}/qml/tests/viewer_screenshots.sh
                   $<TARGET_FILE:${program}> ${outdir})
  # Starts an X server of its own (see vek_own_x_servers in viewer/tests). Two viewer starts with
  # software OpenGL took 170 s on a machine busy with other builds and tests, and ran past 180 s
  # in a whole suite run; the script's own deadlines (window, first drawing) catch a viewer that
  # hangs.
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS "gui;e2e"
                       RESOURCE_LOCK vek_own_x_servers)
  if(VEK_VIEWER_TEST_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${VEK_VIEWER_TEST_ENV}")
  endif()
endfunction()
