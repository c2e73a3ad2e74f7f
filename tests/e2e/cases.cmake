# The end-to-end cases, each a CTest test of the build that can run it:
# e2e.NAME in a Linux build (its SDL2 program under Xvfb, label e2e) and
# wine.NAME in the MinGW build (ambrel.exe under Wine, label wine). Each
# case starts its own X server, so cases need no lock between them; the
# Wine cases share the build's Wine prefix, and take turns with it.
#
#   ambrel_e2e_case(NAME LINUX WINDOWS)   a case and the builds it suits
#
# Adding a case: a function case_NAME in tests/e2e/cases.sh (or
# tests/wine/cases.sh) and one line below; tests/e2e/run.sh says more.
# Included by tests/CMakeLists.txt and tests/wine/CMakeLists.txt.

set(ambrelCaseFiles ${PROJECT_SOURCE_DIR}/tests/e2e/cases.sh ${PROJECT_SOURCE_DIR}/tests/e2e/faults.sh
  ${PROJECT_SOURCE_DIR}/tests/wine/cases.sh)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ambrelCaseFiles})
set_property(GLOBAL PROPERTY AMBREL_E2E_CASES "")

function(ambrel_e2e_case name)
  cmake_parse_arguments(PARSE_ARGV 1 case "LINUX;WINDOWS" "" "")
  if(case_UNPARSED_ARGUMENTS OR NOT (case_LINUX OR case_WINDOWS))
    message(FATAL_ERROR "ambrel_e2e_case(${name} ${ARGN}): name the builds it suits, LINUX and/or WINDOWS")
  endif()
  set_property(GLOBAL APPEND PROPERTY AMBREL_E2E_CASES ${name})
  if(WIN32 AND case_WINDOWS)
    add_test(NAME wine.${name} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/wine/run.sh ${PROJECT_BINARY_DIR} ${name})
    set_tests_properties(wine.${name} PROPERTIES LABELS wine TIMEOUT 300
      FIXTURES_REQUIRED wine-prefix RESOURCE_LOCK wine-prefix ENVIRONMENT WINEPREFIX=${AMBREL_WINE_PREFIX})
  elseif(NOT WIN32 AND case_LINUX)
    add_test(NAME e2e.${name} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/run.sh ${PROJECT_BINARY_DIR} ${name})
    # In the sanitizer build the program is checked for memory errors but
    # not for leaks: SDL closes its D-Bus connections on SDL_Quit but never
    # shuts libdbus down (other users of libdbus in the process may need
    # it), so what libdbus keeps until exit shows as a leak in every run.
    set_tests_properties(e2e.${name} PROPERTIES LABELS e2e TIMEOUT 300
      ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=0")
  endif()
endfunction()

# name                            builds
ambrel_e2e_case(window            LINUX WINDOWS)
ambrel_e2e_case(turn-and-reset    LINUX WINDOWS)
ambrel_e2e_case(digits            LINUX WINDOWS)
ambrel_e2e_case(refused-yes       LINUX WINDOWS)
ambrel_e2e_case(refused-no        LINUX WINDOWS)
ambrel_e2e_case(esc               LINUX WINDOWS)
ambrel_e2e_case(alt-f4            LINUX WINDOWS)
ambrel_e2e_case(signals           LINUX)
ambrel_e2e_case(close-box         LINUX WINDOWS)
ambrel_e2e_case(minimize-restore  LINUX)
ambrel_e2e_case(resize            LINUX)
ambrel_e2e_case(fullscreen        LINUX)
ambrel_e2e_case(start-fullscreen  LINUX WINDOWS)
ambrel_e2e_case(no-display        LINUX)
# Faults (tests/e2e/faults.sh): what only the SDL2 path shows.
ambrel_e2e_case(key-backlog       LINUX)
ambrel_e2e_case(key-flood         LINUX)
ambrel_e2e_case(key-in-new-window LINUX)
ambrel_e2e_case(signal-in-box     LINUX)
ambrel_e2e_case(silent-display    LINUX)
ambrel_e2e_case(no-core-fonts     LINUX)
ambrel_e2e_case(no-fonts          LINUX)
ambrel_e2e_case(no-gl-driver      LINUX)
ambrel_e2e_case(display-lost      LINUX)
ambrel_e2e_case(lesson            LINUX WINDOWS)
# The learner's pace: taps, pause, scrubbing, slow motion, 60 ticks a second.
ambrel_e2e_case(tap               LINUX WINDOWS)
ambrel_e2e_case(pause             LINUX WINDOWS)
ambrel_e2e_case(scrub             LINUX WINDOWS)
ambrel_e2e_case(slow              LINUX WINDOWS)
ambrel_e2e_case(pacing            LINUX WINDOWS)
ambrel_e2e_case(drag              LINUX WINDOWS)
# Keys and drags that are not lost: a held arrow let go with a modifier
# down or the focus elsewhere, a drag after a flick out of the window.
ambrel_e2e_case(held-arrow        LINUX WINDOWS)
ambrel_e2e_case(flick-then-drag   LINUX WINDOWS)
# The lesson in words, a phase at a time, the paper's sides, the guided
# view and the remembered settings.
ambrel_e2e_case(captions          LINUX WINDOWS)
ambrel_e2e_case(caption-size      LINUX)
ambrel_e2e_case(paper-sides       LINUX WINDOWS)
ambrel_e2e_case(guided-view       LINUX WINDOWS)
ambrel_e2e_case(settings          LINUX WINDOWS)
ambrel_e2e_case(question-texts    WINDOWS)
ambrel_e2e_case(caption-close     WINDOWS)
ambrel_e2e_case(refused-texts     WINDOWS)
ambrel_e2e_case(fullscreen-switch WINDOWS)

# Every case function has its line above and every line its function: a
# case written but not registered would never run.
function(ambrel_e2e_check_cases)
  get_property(registered GLOBAL PROPERTY AMBREL_E2E_CASES)
  set(written "")
  foreach(file IN LISTS ambrelCaseFiles)
    file(STRINGS ${file} definitions REGEX "^case_[A-Za-z0-9_-]+\\(\\)")
    list(TRANSFORM definitions REPLACE "^case_([A-Za-z0-9_-]+)\\(\\).*" "\\1")
    list(APPEND written ${definitions})
  endforeach()
  set(unregistered ${written})
  list(REMOVE_ITEM unregistered ${registered})
  set(unwritten ${registered})
  list(REMOVE_ITEM unwritten ${written})
  if(NOT "${unregistered}" STREQUAL "")
    message(FATAL_ERROR "end-to-end cases with no ambrel_e2e_case line in tests/e2e/cases.cmake: ${unregistered}")
  endif()
  if(NOT "${unwritten}" STREQUAL "")
    message(FATAL_ERROR "end-to-end cases registered in tests/e2e/cases.cmake with no case_NAME function in ${ambrelCaseFiles}: ${unwritten}")
  endif()
endfunction()
ambrel_e2e_check_cases()
