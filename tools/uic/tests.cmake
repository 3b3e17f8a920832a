# Lets the tool tests use the UI compiler's code, run its binary, and load
# the compiled sample UI.
if(TARGET test_tools AND TARGET uic_core)
  target_link_libraries(test_tools PRIVATE uic_core uic_preview)
  target_compile_definitions(test_tools PRIVATE UIC_EXE="$<TARGET_FILE:uic>")
  add_dependencies(test_tools uic)
  if(TARGET sample-ui)
    add_dependencies(test_tools sample-ui)
    target_link_libraries(test_tools PRIVATE pelnora_ui_names)
    target_compile_definitions(test_tools PRIVATE PELNORA_SAMPLE_UI="${PELNORA_SAMPLE_UI}"
                                                  PELNORA_SAMPLE_UI_GEN="${CMAKE_BINARY_DIR}/ui/gen")
  endif()
endif()
