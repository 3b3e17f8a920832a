# Lets the tool tests run the fontbake binary of the same build.
if(TARGET test_tools AND TARGET fontbake)
  target_compile_definitions(test_tools PRIVATE FONTBAKE_EXE="$<TARGET_FILE:fontbake>")
  add_dependencies(test_tools fontbake)
endif()
