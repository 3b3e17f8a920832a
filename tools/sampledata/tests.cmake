# Lets the tool tests run the sampledata binary of the same build.
if(TARGET test_tools AND TARGET sampledata)
  target_compile_definitions(test_tools PRIVATE SAMPLEDATA_EXE="$<TARGET_FILE:sampledata>")
  add_dependencies(test_tools sampledata)
endif()
