# The metainfo's screenshots, made by glimt-capture at build time:
#   <build>/screenshots/menu.png    the sound menu
#   <build>/screenshots/title.png   the title scene
#   <build>/screenshots/scene3.png  the third scene
# The metainfo names them under docs/screenshots/ of the repository, where copies are kept;
# the release test says when the copies differ from what the build makes.
set(GLIMT_SCREENSHOT_DIR ${CMAKE_BINARY_DIR}/screenshots)
set(GLIMT_SCREENSHOT_SIZE 1280x960)
set(GLIMT_SCREENSHOTS)
# name, then glimt-capture's options for the moment it shows
foreach(shot "menu;--menu-seconds;3;--still-at;2;--esc-at;2.1"
             "title;--scene;2;--still-at;7;--esc-at;7.1"
             "scene3;--scene;3;--still-at;9.3;--esc-at;9.4")
  list(POP_FRONT shot name)
  add_custom_command(
    OUTPUT ${GLIMT_SCREENSHOT_DIR}/${name}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${GLIMT_SCREENSHOT_DIR}
    COMMAND glimt-capture --quiet --sound none ${shot} --still-size ${GLIMT_SCREENSHOT_SIZE}
            --still ${GLIMT_SCREENSHOT_DIR}/${name}.png > ${GLIMT_SCREENSHOT_DIR}/${name}.log
    DEPENDS glimt-capture
    COMMENT "Capturing the screenshot ${name}.png"
    VERBATIM)
  list(APPEND GLIMT_SCREENSHOTS ${GLIMT_SCREENSHOT_DIR}/${name}.png)
endforeach()
add_custom_target(glimt_screenshots ALL DEPENDS ${GLIMT_SCREENSHOTS})
