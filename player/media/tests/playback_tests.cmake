# Tests of the playback side of player/media. Clips and ffmpeg's frame sums are made at test time.
pkg_check_modules(VEK_PLAYBACK_TEST_AV REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
set(VEK_PLAYBACK_FIXTURES ${CMAKE_CURRENT_BINARY_DIR}/playback_fixtures)
vek_add_fixture_script(media_playback_fixtures
  SCRIPT ${CMAKE_CURRENT_LIST_DIR}/make_playback_fixtures.sh OUTDIR ${VEK_PLAYBACK_FIXTURES}
  ARGS $<TARGET_FILE:vek-mp4write>)

add_library(vek_playback_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/playback_test_support.cpp)
target_link_libraries(vek_playback_test_support PUBLIC vek_headless_gl vek_h264_decoder
  PkgConfig::VEK_PLAYBACK_TEST_AV)
target_include_directories(vek_playback_test_support PUBLIC ${VEK_SOURCE_ROOT})
target_compile_definitions(vek_playback_test_support PUBLIC
  VEK_PLAYBACK_FIXTURES="${VEK_PLAYBACK_FIXTURES}")

vek_add_gtest(media_playback_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/synchronizer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/provider_audio_input_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/decoder_pool_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/video_decoder_h264_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stereo_playback_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/provider_seek_test.cpp
  LIBS vek_player_media vek_playback_test_support
  FIXTURES media_playback_fixtures
  ENV ${VEK_TSAN_LIBAV_ENV})
# The decoder test holds the reader thread where it keeps a decoded picture (libavcodec's frame
# clone): the window in which that picture belongs to no list.
target_link_options(media_playback_tests PRIVATE "LINKER:--wrap=av_frame_clone")
