# The headless board and the scripted players, built once for every test
# binary and bench that plays (the tests' folder or the bench folder includes
# this file, whichever comes first; `make bench` builds no tests).
#
# The headless board (a level on the board controller with a fixed seed,
# scripted mouse and a checksum per step) and the plain board game it plays,
# whose pictures leave by the firework game's pop: the tests of the board,
# the widgets and the shell link it, and so does the board bench.
add_library(pelnora_board_harness STATIC ${PROJECT_SOURCE_DIR}/tests/support/board/BoardHarness.cpp
                                         ${PROJECT_SOURCE_DIR}/tests/support/board/StandInGame.cpp)
target_include_directories(pelnora_board_harness PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(pelnora_board_harness PUBLIC pelnora_games pelnora_puzzle)
# The scripted players: the board tests' player and each game's player of the
# games tests (every tests/games/*Player.cpp, so a new game's player joins by
# its file name). They stay optimised in the check build, where the tests' own
# files are not (pelnora_test): they search the boards at every step of the
# replays.
file(GLOB game_players CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/games/*Player.cpp)
add_library(pelnora_test_players STATIC ${PROJECT_SOURCE_DIR}/tests/puzzle/BoardPlayer.cpp ${game_players})
target_include_directories(pelnora_test_players PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(pelnora_test_players PUBLIC pelnora_games pelnora_puzzle)
