# The Debian packages: `cpack -G DEB` in the build directory makes glimt_1.0.0_amd64.deb (the
# desktop program, its entry, icons, metainfo, manual and completion) and
# glimt-capture_1.0.0_amd64.deb (the capture tool with FFmpeg's libraries, its manual and
# completion), one from each install component, their library dependencies worked out by
# dpkg-shlibdeps, their binaries stripped. glimt suggests glimt-capture.
set(CPACK_PACKAGE_NAME glimt)
set(CPACK_PACKAGE_VENDOR "the GLIMT authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "the GLIMT authors <glimt@users.noreply.github.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://github.com/glimt/glimt)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${GLIMT_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE glimt)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/strip_comments.cmake)

# Each package's summary line, then its long description as CPack formats it.
set(GLIMT_ABOUT
    "GLIMT is a demoscene intro in the style of the mid-1990s: a DOS program for
a 386 with VGA and a Sound Blaster, running on an emulated PC of its own,
exactly as it ran then. A text-mode sound menu with a raster band comes
first; then six music-cued effect scenes run in 320x200 with 256 colours to
a built-in tracker song.")
set(CPACK_DEBIAN_GLIMT_PACKAGE_NAME glimt)
set(CPACK_DEBIAN_GLIMT_PACKAGE_SUGGESTS glimt-capture)
set(CPACK_COMPONENT_GLIMT_DESCRIPTION
    "demoscene intro of the mid-1990s, with its music
${GLIMT_ABOUT}

glimt shows it in a window or full screen, with sharp pixels at 4:3, and
takes screenshots.

Photosensitivity warning: about 16 seconds in, the whole picture flashes
between white and black several times a second.")
set(CPACK_DEBIAN_CAPTURE_PACKAGE_NAME glimt-capture)
set(CPACK_COMPONENT_CAPTURE_DESCRIPTION
    "GLIMT demoscene intro written to video, pictures and sound files
${GLIMT_ABOUT}

glimt-capture runs the whole show headless on a virtual clock, faster than
real time and the same every time, and writes it to a video file with its
sound (H.264, VP9, AV1 or lossless FFV1), PNG frames, a WAV file or a still
picture.")
include(CPack)
