# Lets the tool tests run the qmpack binary of the same build.
if(TARGET test_tools AND TARGET qmpack)
  target_compile_definitions(test_tools PRIVATE QMPACK_EXE="$<TARGET_FILE:qmpack>")
  add_dependencies(test_tools qmpack)
endif()
