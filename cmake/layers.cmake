# The layers of the source tree and what each may include.
#
# Each layer is a top-level folder; it may include its own headers and those
# of the folders listed for it, nothing else of ours. The platform layer is
# the ground: it includes nothing above it. The image library (atomic output
# files, PNG) uses nothing of the program either. tools/ stands on top and
# may also use the tests' support code.
#
# Included by the top-level CMakeLists.txt, which calls ambrelCheckLayers()
# at every configure, and run as a script by the tests
# (cmake -DAMBREL_SOURCE_DIR=<tree> -P cmake/layers.cmake), so that an
# include added after the last configure fails too. Either way an upward
# include stops it with one line per offending include, naming the file and
# the include.
if(DEFINED CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.20)
endif()

set(ambrelLayers platform image state lesson render app export tools)
set(ambrelLayerUses_platform "")
set(ambrelLayerUses_image "")
set(ambrelLayerUses_state platform)
set(ambrelLayerUses_lesson platform state)
set(ambrelLayerUses_render platform state lesson)
set(ambrelLayerUses_app platform state lesson render)
set(ambrelLayerUses_export platform image state lesson render app)
set(ambrelLayerUses_tools platform image state lesson render app export tests)

# Folders an include is checked against: every layer, and the tests.
set(ambrelIncludeRoots ${ambrelLayers} tests)

# Every include in the layers of the tree at `sourceDir` that points to a
# folder its layer may not use; FATAL_ERROR listing them all.
function(ambrelCheckLayers)
  if(ARGC GREATER 0)
    set(sourceDir "${ARGV0}")
  else()
    set(sourceDir "${CMAKE_SOURCE_DIR}")
  endif()
  set(faults "")
  foreach(layer IN LISTS ambrelLayers)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${sourceDir}"
      "${sourceDir}/${layer}/*.h" "${sourceDir}/${layer}/*.hpp" "${sourceDir}/${layer}/*.c"
      "${sourceDir}/${layer}/*.cpp" "${sourceDir}/${layer}/*.in")
    list(SORT files)
    set(allowed ${layer} ${ambrelLayerUses_${layer}})
    foreach(file IN LISTS files)
      file(STRINGS "${sourceDir}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*/")
      get_filename_component(fileDir "${file}" DIRECTORY)
      foreach(include IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<][^\">]*[\">]).*$" "\\1" named "${include}")
        string(REGEX REPLACE "^[\"<](.*)[\">]$" "\\1" path "${named}")
        # A path that starts with a dot is taken from the including file's
        # folder ("../app/x.h" from platform/ is app/x.h); any other from
        # the tree's root, as the include directories give it.
        if(path MATCHES "^\\.")
          cmake_path(APPEND fileDir "${path}" OUTPUT_VARIABLE path)
          cmake_path(NORMAL_PATH path)
        endif()
        string(REGEX REPLACE "^([^/]*)/.*$" "\\1" root "${path}")
        if(root IN_LIST ambrelIncludeRoots AND NOT root IN_LIST allowed)
          list(JOIN ambrelLayerUses_${layer} ", " uses)
          if(uses STREQUAL "")
            set(uses "only its own headers")
          endif()
          string(APPEND faults "\n  ${file} includes ${named}: ${layer}/ may include ${uses}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(NOT faults STREQUAL "")
    message(FATAL_ERROR "includes that point up the layers (cmake/layers.cmake):${faults}")
  endif()
endfunction()

if(DEFINED CMAKE_SCRIPT_MODE_FILE)
  if(NOT DEFINED AMBREL_SOURCE_DIR)
    message(FATAL_ERROR "usage: cmake -DAMBREL_SOURCE_DIR=<source tree> -P cmake/layers.cmake")
  endif()
  ambrelCheckLayers("${AMBREL_SOURCE_DIR}")
endif()
