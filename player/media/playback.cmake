# The playback side of player/media: video provider, file provider and reader thread, playback
# clock, video decoders and frame pick.
target_sources(vek_player_media PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/decoder_pool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/provider_sound_reports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/synchronizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texture_handles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_decoder_h264.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trellan_provider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trellan_provider_frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trellan_provider_audio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trellan_provider_step.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_provider_private.cpp
)
target_link_libraries(vek_player_media PUBLIC vek_h264_decoder vek_platform_gl)
if(TARGET vek_player_base)
  target_link_libraries(vek_player_media PUBLIC vek_player_base)
endif()
