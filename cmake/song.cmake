# The built-in song: the song source in shell/song/*.txt (header and orders, instruments,
# tracks, patterns) turned into the S3M bytes of ModuleImage at build time.
#   make_song --s3m song.s3m shell/song/*.txt   writes the module itself, for a player.
add_executable(make_song
  ${CMAKE_SOURCE_DIR}/tools/generators/make_song.cpp
  ${CMAKE_SOURCE_DIR}/tools/generators/song_source.cpp
  ${CMAKE_SOURCE_DIR}/tools/generators/song_synth.cpp)
target_include_directories(make_song PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(make_song PRIVATE s3m_writer)

file(GLOB SONG_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/shell/song/*.txt)
list(SORT SONG_SOURCES)
add_custom_command(
  OUTPUT ${GENERATED_DIR}/module_image.cpp
  COMMAND make_song --cpp ${GENERATED_DIR}/module_image.cpp ${SONG_SOURCES}
  DEPENDS make_song ${SONG_SOURCES}
  COMMENT "Building the song from shell/song"
  VERBATIM)
set(GLIMT_MODULE_IMAGE_SOURCE ${GENERATED_DIR}/module_image.cpp)
