# Checks that every include of the app's sources points down: a file may
# include its own folder and the folders its folder may include, as the table
# under "## Includes point down" in README.md says (each row names the folders
# directly below; what those may include follows). A folder of sources
# without a row fails too, so a new folder cannot slip past the rules.
# Includes are read as the compiler finds them: "a/b.h" and <a/b.h> alike,
# and "../x/y.h" (or "x/y.h" that exists beside the file) from the including
# file's folder.
#
#   cmake -DSOURCE_DIR=<tree> -P check-includes.cmake
#
# Exits with an error listing each include that points up or sideways.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<tree> -P check-includes.cmake")
endif()
# A relative path would match no source at all, and pass.
get_filename_component(SOURCE_DIR ${SOURCE_DIR} ABSOLUTE)
set(roots platform core components tracing ai_drawing shell)

# The table: "| `folder/` | `below/`, `below/` |" rows after the heading.
file(STRINGS ${SOURCE_DIR}/README.md readme ENCODING UTF-8)
set(in_section FALSE)
set(folders)
foreach(line IN LISTS readme)
  if(line MATCHES "^## ")
    if(line STREQUAL "## Includes point down")
      set(in_section TRUE)
    else()
      set(in_section FALSE)
    endif()
  elseif(in_section AND line MATCHES "^\\| `([a-z_/]+)/` \\|(.*)\\|$")
    set(folder ${CMAKE_MATCH_1})
    string(REGEX MATCHALL "`[a-z_/]+/`" below "${CMAKE_MATCH_2}")
    list(TRANSFORM below REPLACE "`([a-z_/]+)/`" "\\1")
    list(APPEND folders ${folder})
    set(below_${folder} ${below})
  endif()
endforeach()
if(NOT folders)
  message(FATAL_ERROR "README.md has no table under \"## Includes point down\"")
endif()

# What each folder may include: the closure of the rows.
foreach(folder IN LISTS folders)
  set(reach ${below_${folder}})
  set(queue ${reach})
  while(queue)
    list(POP_FRONT queue next)
    foreach(further IN LISTS below_${next})
      if(NOT further IN_LIST reach)
        list(APPEND reach ${further})
        list(APPEND queue ${further})
      endif()
    endforeach()
  endwhile()
  set(reach_${folder} ${reach})
endforeach()

set(complaints)
foreach(root IN LISTS roots)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${root}/*.h ${SOURCE_DIR}/${root}/*.cpp)
  foreach(source IN LISTS sources)
    get_filename_component(own ${source} DIRECTORY)
    if(NOT own IN_LIST folders)
      list(APPEND complaints "${source}: its folder ${own}/ has no row in the include rules")
      continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
    foreach(include IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"].*" "\\1;\\2" parts "${include}")
      list(GET parts 0 bracket)
      list(GET parts 1 included)
      # Where the compiler finds it: "x/y.h" first beside the including
      # file, then from the top of the tree, as <x/y.h> always is; "../"
      # climbs from the including file's folder.
      set(resolved ${included})
      if(bracket STREQUAL "\"")
        cmake_path(SET beside NORMALIZE "${own}/${included}")
        if(included MATCHES "(^|/)\\.\\.?/" OR EXISTS ${SOURCE_DIR}/${beside})
          set(resolved ${beside})
        endif()
      endif()
      if(NOT resolved MATCHES "/")
        continue()
      endif()
      string(REGEX MATCH "^[^/]+" top ${resolved})
      if(NOT top IN_LIST roots)
        continue()
      endif()
      get_filename_component(target ${resolved} DIRECTORY)
      if(target STREQUAL own OR target IN_LIST reach_${own})
        continue()
      endif()
      if(own IN_LIST reach_${target})
        set(way "up")
      else()
        set(way "sideways")
      endif()
      if(bracket STREQUAL "<")
        set(written "<${included}>")
      else()
        set(written "\"${included}\"")
      endif()
      list(APPEND complaints "${source} includes ${written}: ${own}/ may not include ${target}/ (${way})")
    endforeach()
  endforeach()
endforeach()

if(complaints)
  foreach(complaint IN LISTS complaints)
    message(NOTICE ${complaint})
  endforeach()
  list(LENGTH complaints count)
  message(FATAL_ERROR "${count} of the app's includes or folders break the rules in README.md")
endif()
list(LENGTH folders count)
message(STATUS "Every include points down (${count} folders)")
