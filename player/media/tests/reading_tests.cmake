# Tests of the reading side of player/media (container parser, streams, metadata, stereo set-up).
vek_add_gtest(vek_media_reading_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/media_units_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/vr_metadata_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trellan_parser_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stereo_setup_test.cpp
  LIBS vek_player_media
  LABELS media)

# Real files: ffmpeg clips made once per build tree, and files our MP4 writer builds from them.
set(VEK_READING_FIXTURES ${CMAKE_CURRENT_BINARY_DIR}/reading_fixtures)
vek_add_fixture_script(media_reading_fixtures
  SCRIPT ${CMAKE_CURRENT_LIST_DIR}/make_reading_fixtures.sh
  OUTDIR ${VEK_READING_FIXTURES})
vek_add_gtest(vek_media_reading_file_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/reading_fixture_test.cpp
  LIBS vek_player_media vek_mp4write
  LABELS media
  FIXTURES media_reading_fixtures
  ENV VEK_READING_FIXTURES=${VEK_READING_FIXTURES})
