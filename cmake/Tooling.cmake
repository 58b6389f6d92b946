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

# Sorts the .cpp files of a folder tree into logic and UI sources. A source is a UI
# source when it, or its header of the same name, includes GTK, GDK or gtkmm; logic
# sources never see those headers, so a GTK include in logic code fails to build.
function(quillet_split_sources root out_logic out_ui)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${root}/*.cpp)
  set(logic)
  set(ui)
  foreach(src IN LISTS all)
    get_filename_component(dir ${src} DIRECTORY)
    get_filename_component(stem ${src} NAME_WE)
    set(candidates ${src})
    if(EXISTS ${dir}/${stem}.hpp)
      list(APPEND candidates ${dir}/${stem}.hpp)
    endif()
    set(is_ui FALSE)
    foreach(f IN LISTS candidates)
      file(STRINGS ${f} hits REGEX "^#include [<\"](gtkmm|gtk/|gdk/|gdkmm|platform/ui)")
      if(hits)
        set(is_ui TRUE)
      endif()
    endforeach()
    if(is_ui)
      list(APPEND ui ${src})
    else()
      list(APPEND logic ${src})
    endif()
  endforeach()
  set(${out_logic} ${logic} PARENT_SCOPE)
  set(${out_ui} ${ui} PARENT_SCOPE)
endfunction()

if(QUILLET_FUZZ)
  # Coverage for libFuzzer in every library the fuzz targets link.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
