# The icon set, made at build time from the title's letter by tools/make_icons:
#   <build>/icons/hicolor/NxN/apps/glimt.png  (N = 16 32 48 64 128 256 512)
#   <build>/icons/glimt-180.png               (the web page's touch icon)
# Target glimt_icons; the install rules and the web build both take them from here.
add_executable(make_icons ${CMAKE_SOURCE_DIR}/tools/generators/make_icons.cpp)
target_link_libraries(make_icons PRIVATE glimt_gfx glimt_png)
set(GLIMT_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(GLIMT_ICON_SIZES 16 32 48 64 128 256 512)
set(GLIMT_ICON_FILES ${GLIMT_ICON_DIR}/glimt-180.png)
foreach(size ${GLIMT_ICON_SIZES})
  list(APPEND GLIMT_ICON_FILES ${GLIMT_ICON_DIR}/hicolor/${size}x${size}/apps/glimt.png)
endforeach()
add_custom_command(
  OUTPUT ${GLIMT_ICON_FILES}
  COMMAND make_icons ${GLIMT_ICON_DIR}
  DEPENDS make_icons
  COMMENT "Drawing the icons"
  VERBATIM)
add_custom_target(glimt_icons ALL DEPENDS ${GLIMT_ICON_FILES})

# The window's icon: the theme's 48 and 256 pixel pictures, carried inside glimt.
add_executable(embed_files ${CMAKE_SOURCE_DIR}/tools/generators/embed_files.cpp
               ${CMAKE_SOURCE_DIR}/tools/generators/byte_array.cpp)
target_include_directories(embed_files PRIVATE ${CMAKE_SOURCE_DIR})
set(GLIMT_WINDOW_ICONS_SOURCE ${GENERATED_DIR}/window_icons.cpp)
add_custom_command(
  OUTPUT ${GLIMT_WINDOW_ICONS_SOURCE}
  COMMAND embed_files ${GLIMT_WINDOW_ICONS_SOURCE}
          window_icon_48=${GLIMT_ICON_DIR}/hicolor/48x48/apps/glimt.png
          window_icon_256=${GLIMT_ICON_DIR}/hicolor/256x256/apps/glimt.png
  DEPENDS embed_files ${GLIMT_ICON_DIR}/hicolor/48x48/apps/glimt.png
          ${GLIMT_ICON_DIR}/hicolor/256x256/apps/glimt.png
  COMMENT "Carrying the window icon"
  VERBATIM)
target_sources(glimt PRIVATE ${GLIMT_WINDOW_ICONS_SOURCE})
# The icons drawn once, by glimt_icons, before glimt: two targets sharing the icon files'
# command would each run it, both writing the same files at once in a parallel build.
add_dependencies(glimt glimt_icons)
target_compile_definitions(glimt PRIVATE GLIMT_WINDOW_ICON=1)
