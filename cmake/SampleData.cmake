# The sample data, built from the sources in assets/ by our own tools and
# Debian's (sox, FluidSynth with the TimGM6mb soundfont, oggenc, rsvg-convert):
#   ${CMAKE_BINARY_DIR}/data/data.qmp        the pack, from the tree in sample/pack
#   ${CMAKE_BINARY_DIR}/data/splash.jpg, loader.jpg, logo.png   the loose pictures
# `make play` starts the game in data/. Every step is a real output, so a
# build remakes only what changed, and every tool runs repeatably, so a build
# from a clean tree gives the same bytes every time. The steps are also
# written to sample/replay.sh, which remakes all of them under another folder
# (the data test compares the two).
set(PELNORA_DATA_DIR ${CMAKE_BINARY_DIR}/data)
set(PELNORA_SAMPLE_DIR ${CMAKE_BINARY_DIR}/sample)
set(PELNORA_PACK_SRC ${PELNORA_SAMPLE_DIR}/pack)
set(PELNORA_DATA_PACK ${PELNORA_DATA_DIR}/data.qmp CACHE INTERNAL "The built sample data pack")
set(PELNORA_DATA_REPLAY ${PELNORA_SAMPLE_DIR}/replay.sh CACHE INTERNAL "Remakes the sample data under a given folder")
set(data_work ${PELNORA_SAMPLE_DIR}/work)
set(data_src ${PROJECT_SOURCE_DIR}/assets)
set(data_tools ${PROJECT_SOURCE_DIR}/tools/datagen)
set(PELNORA_SOUNDFONT /usr/share/sounds/sf2/TimGM6mb.sf2 CACHE FILEPATH "General MIDI soundfont the music is rendered with")

# The tool tests run datagen of the same build.
if(TARGET test_tools AND TARGET datagen)
  target_compile_definitions(test_tools PRIVATE DATAGEN_EXE="$<TARGET_FILE:datagen>")
  add_dependencies(test_tools datagen)
endif()

set(data_missing)
foreach(prog sox oggenc fluidsynth rsvg-convert)
  string(MAKE_C_IDENTIFIER "PELNORA_${prog}" var)
  find_program(${var} ${prog})
  if(NOT ${var})
    list(APPEND data_missing ${prog})
  endif()
endforeach()
if(NOT EXISTS ${PELNORA_SOUNDFONT})
  list(APPEND data_missing ${PELNORA_SOUNDFONT})
endif()
if(data_missing OR NOT TARGET datagen OR NOT TARGET qmpack OR NOT TARGET sampledata)
  message(STATUS "sample data: not built (missing: ${data_missing}); tools/install-deps.sh installs the tools")
  return()
endif()

set_property(GLOBAL PROPERTY pelnora_data_outputs "")
set_property(GLOBAL PROPERTY pelnora_data_replay "")

# data_step(OUTPUT files... DEPENDS files/targets... COMMAND args...)
# One build step of the data, recorded for the replay script as well.
function(data_step)
  cmake_parse_arguments(S "" "" "OUTPUT;DEPENDS;COMMAND" ${ARGN})
  list(GET S_OUTPUT 0 first)
  file(RELATIVE_PATH shown ${CMAKE_BINARY_DIR} ${first})
  # The output's folder is made first: no other step need have made it yet.
  get_filename_component(first_dir ${first} DIRECTORY)
  add_custom_command(OUTPUT ${S_OUTPUT} COMMAND ${CMAKE_COMMAND} -E make_directory ${first_dir}
                     COMMAND ${S_COMMAND} DEPENDS ${S_DEPENDS}
                     COMMENT "Sample data: ${shown}" VERBATIM)
  set_property(GLOBAL APPEND PROPERTY pelnora_data_outputs ${S_OUTPUT})
  set(line "")
  foreach(out ${S_OUTPUT})
    get_filename_component(dir ${out} DIRECTORY)
    string(APPEND line "mkdir -p '${dir}'\n")
  endforeach()
  set(cmd "")
  foreach(arg ${S_COMMAND})
    string(REPLACE "'" "'\\''" arg "${arg}")
    string(APPEND cmd " '${arg}'")
  endforeach()
  string(APPEND line "${cmd}\n")
  set_property(GLOBAL APPEND_STRING PROPERTY pelnora_data_replay "${line}")
endfunction()

set(pack_files)

# Sound effects: one recipe line each.
set(sfx_recipes ${data_src}/sfx/recipes.txt)
file(STRINGS ${sfx_recipes} sfx_lines REGEX "^[^#].*\\|")
foreach(l ${sfx_lines})
  string(REGEX REPLACE "^[ \t]*([^|]*[^| \t])[ \t]*\\|.*" "\\1" name "${l}")
  set(out ${PELNORA_PACK_SRC}/sfx/${name})
  data_step(OUTPUT ${out}
    COMMAND bash ${data_tools}/sfx.sh ${sfx_recipes} ${name} ${out}
    DEPENDS ${sfx_recipes} ${data_tools}/sfx.sh)
  list(APPEND pack_files ${out})
endforeach()

# Music streams: one score each.
file(GLOB scores CONFIGURE_DEPENDS ${data_src}/music/*.score)
foreach(score ${scores})
  get_filename_component(name ${score} NAME_WE)
  set(out ${PELNORA_PACK_SRC}/ogg/${name}.ogg)
  data_step(OUTPUT ${out}
    COMMAND bash ${data_tools}/music.sh $<TARGET_FILE:datagen> ${PELNORA_SOUNDFONT} ${score} ${data_work}/music ${out}
    DEPENDS ${score} ${data_tools}/music.sh datagen)
  list(APPEND pack_files ${out})
endforeach()

# Geometry: each source holds several named sections, one file each.
foreach(kind fireworks shapes splines)
  set(src ${data_src}/geometry/${kind}.txt)
  if(kind STREQUAL "fireworks")
    set(key shape)
    set(ext pt)
    set(dir fireworks)
  elseif(kind STREQUAL "shapes")
    set(key set)
    set(ext 2dg)
    set(dir 2dgeom)
  else()
    set(key graph)
    set(ext spl)
    set(dir splines)
  endif()
  file(STRINGS ${src} heads REGEX "^${key}[ \t]")
  set(outs)
  foreach(h ${heads})
    string(REGEX REPLACE "^${key}[ \t]+(.*[^ \t])[ \t]*$" "\\1" name "${h}")
    list(APPEND outs ${PELNORA_PACK_SRC}/${dir}/${name}.${ext})
  endforeach()
  data_step(OUTPUT ${outs}
    COMMAND $<TARGET_FILE:datagen> ${kind} ${src} ${PELNORA_PACK_SRC}/${dir}
    DEPENDS ${src} datagen)
  list(APPEND pack_files ${outs})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sfx_recipes})

# Pack pictures: SVG sources at the size they declare.
file(GLOB pictures CONFIGURE_DEPENDS ${data_src}/images/*.svg)
foreach(svg ${pictures})
  get_filename_component(name ${svg} NAME_WE)
  set(out ${PELNORA_PACK_SRC}/images/${name}.png)
  data_step(OUTPUT ${out} COMMAND ${PELNORA_rsvg_convert} -o ${out} ${svg} DEPENDS ${svg})
  list(APPEND pack_files ${out})
endforeach()

# The UI file, compiled by the sample-ui target.
if(TARGET sample-ui)
  set(out ${PELNORA_PACK_SRC}/ui/ui.uie)
  data_step(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -E copy ${PELNORA_SAMPLE_UI} ${out}
            DEPENDS ${PELNORA_SAMPLE_UI} sample-ui)
  list(APPEND pack_files ${out})
endif()

# The loose pictures beside the pack.
set(loose_files)
foreach(name splash loader)
  set(png ${data_work}/loose/${name}.png)
  set(out ${PELNORA_DATA_DIR}/${name}.jpg)
  data_step(OUTPUT ${png} COMMAND ${PELNORA_rsvg_convert} -o ${png} ${data_src}/loose/${name}.svg
            DEPENDS ${data_src}/loose/${name}.svg)
  data_step(OUTPUT ${out} COMMAND $<TARGET_FILE:sampledata> jpeg ${png} ${out} DEPENDS ${png} sampledata)
  list(APPEND loose_files ${out})
endforeach()
set(out ${PELNORA_DATA_DIR}/logo.png)
data_step(OUTPUT ${out} COMMAND ${PELNORA_rsvg_convert} -o ${out} ${data_src}/loose/logo.svg
          DEPENDS ${data_src}/loose/logo.svg)
list(APPEND loose_files ${out})

# The pack: qmpack reads it back with the game's reader before it succeeds.
# It packs the whole tree, so files left from a removed source go with a
# clean build.
data_step(OUTPUT ${PELNORA_DATA_PACK}
  COMMAND $<TARGET_FILE:qmpack> pack ${PELNORA_PACK_SRC} ${PELNORA_DATA_PACK}
  DEPENDS ${pack_files} qmpack)

add_custom_target(sample-data DEPENDS ${PELNORA_DATA_PACK} ${loose_files})

# The replay script: every step above with the build folder's data paths
# under the folder given as its argument.
get_property(replay GLOBAL PROPERTY pelnora_data_replay)
foreach(end "/" "'")
  string(REPLACE "'${PELNORA_DATA_DIR}${end}" "\"$OUT\"'/data${end}" replay "${replay}")
  string(REPLACE "'${PELNORA_SAMPLE_DIR}${end}" "\"$OUT\"'/sample${end}" replay "${replay}")
endforeach()
file(GENERATE OUTPUT ${PELNORA_DATA_REPLAY} CONTENT
"#!/usr/bin/env bash
# Remakes the sample data under the folder OUT (made by the build; do not edit).
set -euo pipefail
OUT=$(cd \"$1\" && pwd)
${replay}")

# The data tests read the built pack and run the replay.
if(TARGET test_data)
  add_dependencies(test_data sample-data datagen qmpack)
  target_compile_definitions(test_data PRIVATE PELNORA_DATA_PACK="${PELNORA_DATA_PACK}"
                                               PELNORA_DATA_REPLAY="${PELNORA_DATA_REPLAY}")
endif()
