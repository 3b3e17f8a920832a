# The sample data: the loose pictures and data.qmp, all built from sources in
# this repository into ${CMAKE_BINARY_DIR}/data, where `make play` starts the game.
set(PELNORA_DATA_DIR ${CMAKE_BINARY_DIR}/data)
set(PELNORA_PACK_SRC ${CMAKE_BINARY_DIR}/pack-src)

set(sample_deps sampledata)
set(sample_cmds
  COMMAND sampledata ${PELNORA_DATA_DIR})
if(TARGET sample-ui)
  list(APPEND sample_deps sample-ui)
  list(APPEND sample_cmds
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PELNORA_PACK_SRC}/ui
    COMMAND ${CMAKE_COMMAND} -E copy ${PELNORA_SAMPLE_UI} ${PELNORA_PACK_SRC}/ui/ui.uie)
endif()
if(TARGET qmpack)
  list(APPEND sample_deps qmpack)
  list(APPEND sample_cmds
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PELNORA_PACK_SRC}
    COMMAND qmpack pack ${PELNORA_PACK_SRC} ${PELNORA_DATA_DIR}/data.qmp)
endif()
add_custom_target(sample-data ${sample_cmds} DEPENDS ${sample_deps} VERBATIM)
