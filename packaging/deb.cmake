# The Debian package: `cpack -G DEB` in the build directory makes glimt_1.0.0_amd64.deb, its
# library dependencies worked out by dpkg-shlibdeps, its binaries stripped.
set(CPACK_PACKAGE_NAME glimt)
set(CPACK_PACKAGE_VENDOR "the GLIMT authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "the GLIMT authors <glimt@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "demoscene intro of the mid-1990s, with its music")
set(CPACK_PACKAGE_HOMEPAGE_URL https://github.com/glimt/glimt)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The long description, its paragraphs as CPack formats them (the summary line comes first).
set(CPACK_PACKAGE_DESCRIPTION
    "GLIMT is a demoscene intro in the style of the mid-1990s: a DOS program for
a 386 with VGA and a Sound Blaster, running on an emulated PC of its own,
exactly as it ran then. A text-mode sound menu with a raster band comes
first; then six music-cued effect scenes run in 320x200 with 256 colours to
a built-in tracker song.

glimt shows it in a window or full screen; glimt-capture writes the whole
show to a video file, PNG frames or a WAV file.")
include(CPack)
