# Fails when a source file includes a header of a higher layer, or when a file of a light folder
# reaches a socket-library header through any chain of includes.
#
#   cmake -DSOURCE_DIR=<server/src> -DLAYERS_FILE=<layers.cmake> -P check_layers.cmake
#
# Includes without a folder ("components.hpp") name the wire library, the lowest layer of all.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT LAYERS_FILE)
  message(FATAL_ERROR "check_layers: SOURCE_DIR and LAYERS_FILE are required")
endif()
include(${LAYERS_FILE})

# Folder -> rank, in layer order.
set(rank 0)
set(known_folders "")
foreach(layer IN LISTS ORMELA_LAYERS)
  math(EXPR rank "${rank} + 1")
  foreach(folder IN LISTS ORMELA_LAYER_${layer})
    set(rank_of_${folder} ${rank})
    set(layer_of_${folder} ${layer})
    list(APPEND known_folders ${folder})
  endforeach()
endforeach()

# The listed folder a relative path belongs to: the longest listed folder that is its directory.
function(folder_of path out)
  get_filename_component(dir "${path}" DIRECTORY)
  if(dir STREQUAL "")
    set(dir ".")
  endif()
  set(${out} "" PARENT_SCOPE)
  if(DEFINED rank_of_${dir})
    set(${out} "${dir}" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.hpp)
list(SORT sources)
set(failures "")

# First pass: the quoted and the angle includes of every file.
foreach(file IN LISTS sources)
  folder_of("${file}" folder)
  if(folder STREQUAL "")
    list(APPEND failures "${file}: its folder is in no layer (list it in layers.cmake)")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  set(quoted_${file} "")
  set(heavy_${file} FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(inc "${CMAKE_MATCH_1}")
      if(NOT inc MATCHES "/")
        continue()  # the wire library
      endif()
      folder_of("${inc}" inc_folder)
      if(inc_folder STREQUAL "")
        list(APPEND failures "${file}: includes ${inc}, whose folder is in no layer")
        continue()
      endif()
      if(rank_of_${inc_folder} GREATER rank_of_${folder})
        list(APPEND failures
             "${file}: includes ${inc} (layer ${layer_of_${inc_folder}}) from layer ${layer_of_${folder}}")
      endif()
      list(APPEND quoted_${file} "${inc}")
    elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      if(CMAKE_MATCH_1 MATCHES "${ORMELA_HEAVY_INCLUDE_PATTERN}")
        set(heavy_${file} TRUE)
      endif()
    endif()
  endforeach()
endforeach()

# Second pass: a file is heavy when it includes a heavy file; repeat until nothing changes.
set(changed TRUE)
while(changed)
  set(changed FALSE)
  foreach(file IN LISTS sources)
    if(heavy_${file})
      continue()
    endif()
    foreach(inc IN LISTS quoted_${file})
      if(heavy_${inc})
        set(heavy_${file} TRUE)
        set(changed TRUE)
        break()
      endif()
    endforeach()
  endforeach()
endwhile()

foreach(file IN LISTS sources)
  folder_of("${file}" folder)
  if(NOT folder STREQUAL "" AND folder IN_LIST ORMELA_LIGHT_FOLDERS AND heavy_${file})
    list(APPEND failures "${file}: sees the socket library (through its includes) in a light folder")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Layer check failed:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "Layer check: ${count} files, every include goes down or across")
