# Read by ctest after the discovered GoogleTest lists (tests/CMakeLists.txt
# appends it to the directory's test include files): tells the scheduler
# which tests run long, so that with -j they start first and the short ones
# fill the cores around them. ctest also learns each test's time from the
# runs before (Testing/Temporary/CTestCostData.txt); these costs are what a
# fresh build starts from. A cost is about the seconds the test takes in the
# check build on an idle machine; keep it near when a test grows.
set(_pelnora_costs
  # pattern                                   seconds
  "every_step"                                 45
  "PlayThroughCampaign"                        60
  "PlayThrough"                                40
  "^SampleData\\.ASecondRun"                   40
  "^ProgramRun|ProgramOnPack"                  15
  "^Uic\\.TheSampleLayout|^Registry\\.ACutFile" 15
  "^Registry\\.(TheFileStays|AStoreWrittenTighter|ABatchRefused|OnlyTheGroupsThatNoLongerFit)|^PlayerProfile\\.(ANewProfileThatDoesNotFit|AProfileThatNoLonger)" 15
  "^WaysBack\\.|^ProfileScreen\\.|^TipPopup\\." 8
)
foreach(_binary IN ITEMS platform engine render audio ui state fx shell puzzle widgets games app tools data)
  foreach(_test IN LISTS test_${_binary}_TESTS)
    set(_i 0)
    list(LENGTH _pelnora_costs _n)
    while(_i LESS _n)
      list(GET _pelnora_costs ${_i} _pattern)
      math(EXPR _j "${_i} + 1")
      list(GET _pelnora_costs ${_j} _cost)
      if(_test MATCHES "${_pattern}")
        set_tests_properties("${_test}" PROPERTIES COST ${_cost})
        break()
      endif()
      math(EXPR _i "${_i} + 2")
    endwhile()
  endforeach()
endforeach()
