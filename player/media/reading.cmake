# The reading side of player/media: container parser, formats and packets, packet queues and
# streams, alternate groups, VR metadata containers, metadata store and stereo set-up, and the
# byte-source adapter the MP4 reader reads through.
target_sources(vek_player_media PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/audio_metadata_container.cpp
  ${CMAKE_CURRENT_LIST_DIR}/container_diagnosis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_packet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_stream_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/metadata_layouts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/metadata_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mp4_file_streamer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reorder_depth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_sample_bound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stereo_setup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stream_timing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trellan_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trellan_parser_configs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trellan_parser_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trellan_parser_metadata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_metadata_container.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_stream_alt_group.cpp
)
target_link_libraries(vek_player_media PUBLIC vek_player_base trellan_shared)
