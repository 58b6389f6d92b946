# Compiler flags, sanitizers and ccache, shared by every target.

find_program(QUILLET_CCACHE ccache)
if(QUILLET_CCACHE)
  # Precompiled headers need these sloppiness settings to hit the cache.
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${QUILLET_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

add_compile_options(-Wall -Wextra)
if(QUILLET_WERROR)
  add_compile_options(-Werror)
endif()
add_compile_definitions(GTKMM_DISABLE_DEPRECATED GDKMM_DISABLE_DEPRECATED)

if(QUILLET_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Keep debug info small: the test binaries are large and CI has two cores.
  string(REPLACE "-g" "-g1" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
  string(REPLACE "-g" "-g1" CMAKE_CXX_FLAGS_DEBUG "${CMAKE_CXX_FLAGS_DEBUG}")
endif()

# Sorts the .cpp files of a folder tree into logic and UI sources by an explicit list of UI
# modules, named by module (`grid_view`, not its path), so that a module can move between
# folders without touching the list; every other source is logic. Module names are unique in
# the tree. Logic sources are compiled without GTK's headers on their include path, so a
# logic source that includes GTK, GDK or gtkmm (directly or through a header) fails to build
# instead of moving into the UI library. A source that includes them directly but is not
# listed stops the configure step with a message that names it, and a listed module that
# does not exist is an error too.
function(quillet_split_sources root ui_list out_logic out_ui)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${root}/*.cpp)
  set(stems)
  set(logic)
  set(ui)
  set(strays)
  foreach(src IN LISTS all)
    get_filename_component(dir ${src} DIRECTORY)
    get_filename_component(stem ${src} NAME_WE)
    if(stem IN_LIST stems)
      file(RELATIVE_PATH rel ${root} ${src})
      message(FATAL_ERROR "Two modules are named ${stem} (one is ${rel}); module names are unique")
    endif()
    list(APPEND stems ${stem})
    if(stem IN_LIST ui_list)
      list(APPEND ui ${src})
      continue()
    endif()
    list(APPEND logic ${src})
    set(candidates ${src})
    if(EXISTS ${dir}/${stem}.hpp)
      list(APPEND candidates ${dir}/${stem}.hpp)
    endif()
    foreach(f IN LISTS candidates)
      file(STRINGS ${f} hits REGEX "^#include [<\"](gtkmm|gtk/|gdk/|gdkmm)")
      if(hits)
        file(RELATIVE_PATH rel ${root} ${f})
        list(APPEND strays ${rel})
      endif()
    endforeach()
  endforeach()
  foreach(module IN LISTS ui_list)
    if(NOT module IN_LIST stems)
      message(FATAL_ERROR "${module} is listed as a UI module but has no source")
    endif()
  endforeach()
  if(strays)
    list(JOIN strays ", " strays)
    message(FATAL_ERROR "Logic sources include GTK: ${strays}. Logic code stays free of GTK; "
      "a module that belongs to the UI library goes into the list of UI modules.")
  endif()
  set(${out_logic} ${logic} PARENT_SCOPE)
  set(${out_ui} ${ui} PARENT_SCOPE)
endfunction()

# Fails the configure step when `target` would see GTK's headers through the include
# folders of what it links.
function(quillet_check_no_gtk target)
  get_target_property(deps ${target} LINK_LIBRARIES)
  foreach(dep IN LISTS target deps)
    if(TARGET ${dep})
      get_target_property(dirs ${dep} INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(own ${dep} INCLUDE_DIRECTORIES)
      foreach(dir IN LISTS dirs own)
        if(dir MATCHES "/(gtk|gtkmm|gdkmm)-[0-9.]+$")
          message(FATAL_ERROR "${target} would see GTK's headers (${dir}) through ${dep}")
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()

if(QUILLET_FUZZ)
  # Coverage for libFuzzer in every library the fuzz targets link.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 17)
    # Older clang cannot emit the function-type check's prologue data for the split parts of
    # a coroutine once coverage counters are on ("Cannot represent a difference across
    # sections", llvm-project issue 49689). That check has no counterpart in g++'s test
    # build either, so the fuzz build goes without it.
    add_compile_options(-fno-sanitize=function)
  endif()
endif()
