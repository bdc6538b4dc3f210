# The text mode's 8x16 CP437 font, converted from the Terminus console fonts of Debian's
# console-setup-linux. FullGreek comes first: it has the true double-line box pieces and block
# elements; the Unicode sets fill in the accented letters and the Greek of the maths corner.
find_package(ZLIB REQUIRED)
add_executable(psf_font ${CMAKE_SOURCE_DIR}/tools/generators/psf_font.cpp ${CMAKE_SOURCE_DIR}/tools/generators/byte_array.cpp
               ${CMAKE_SOURCE_DIR}/pc/cp437.cpp)
target_include_directories(psf_font PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(psf_font PRIVATE ZLIB::ZLIB)

set(TEXT_FONT_DIR /usr/share/consolefonts)
set(TEXT_FONT_INPUTS
  ${TEXT_FONT_DIR}/FullGreek-Terminus16.psf.gz
  ${TEXT_FONT_DIR}/Uni3-Terminus16.psf.gz
  ${TEXT_FONT_DIR}/Uni2-Terminus16.psf.gz
  ${TEXT_FONT_DIR}/Lat15-Terminus16.psf.gz)
add_custom_command(
  OUTPUT ${GENERATED_DIR}/text_font.cpp
  COMMAND psf_font ${GENERATED_DIR}/text_font.cpp ${TEXT_FONT_INPUTS}
  DEPENDS psf_font ${TEXT_FONT_INPUTS}
  COMMENT "Converting the Terminus console fonts to the CP437 text font"
  VERBATIM)
set(GLIMT_TEXT_FONT_SOURCE ${GENERATED_DIR}/text_font.cpp)
