# header-check: every header under src/ compiles on its own, included twice
# (so it brings what it uses and guards itself). `make check` builds it; a
# folder added under src/ joins by itself.
file(GLOB_RECURSE header_check_headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src
     ${PROJECT_SOURCE_DIR}/src/*.h)
set(header_check_sources)
foreach(header ${header_check_headers})
  set(source ${CMAKE_BINARY_DIR}/header-check/${header}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n#include \"${header}\"\n")
  list(APPEND header_check_sources ${source})
endforeach()
add_library(header-check OBJECT EXCLUDE_FROM_ALL ${header_check_sources})
target_include_directories(header-check PRIVATE ${PROJECT_SOURCE_DIR}/src)
# The folders' own include paths and those of what their headers name.
file(GLOB src_folders LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/*)
foreach(folder ${src_folders})
  if(TARGET pelnora_${folder})
    target_link_libraries(header-check PRIVATE pelnora_${folder})
  endif()
endforeach()
target_link_libraries(header-check PRIVATE pelnora_options PkgConfig::SDL2 OpenGL::GL X11::X11)
if(TARGET pelnora_ui_names)
  target_link_libraries(header-check PRIVATE pelnora_ui_names)
endif()
# Whether a header compiles on its own is all it asks: no optimisation or
# debug info for code that is never run.
set_source_files_properties(${header_check_sources} PROPERTIES COMPILE_OPTIONS "-O0;-g0")
