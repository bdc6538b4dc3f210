# What `cmake --install` and the Debian package put where: the two programs in games/ (where
# Debian keeps games and demos; -DCMAKE_INSTALL_BINDIR=bin for a bin/ layout), the manual
# pages in section 6, the desktop entry, the icon set, the AppStream metainfo, the copyright
# and the changelog.
set(CMAKE_INSTALL_BINDIR games CACHE PATH "Where the programs go")
include(GNUInstallDirs)

install(TARGETS glimt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET glimt-capture)
  install(TARGETS glimt-capture RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Manual pages and the changelog are installed compressed, as Debian's tools expect; -n keeps
# the date out, so the same sources give the same bytes.
set(GLIMT_GZIP_DIR ${CMAKE_BINARY_DIR}/compressed)
file(MAKE_DIRECTORY ${GLIMT_GZIP_DIR})
set(GLIMT_MAN_PAGES glimt.6)
if(TARGET glimt-capture)
  list(APPEND GLIMT_MAN_PAGES glimt-capture.6)
endif()
set(GLIMT_GZIPPED)
foreach(source docs/glimt.6 docs/glimt-capture.6 packaging/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${GLIMT_GZIP_DIR}/${name}.gz
    COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/${source} > ${GLIMT_GZIP_DIR}/${name}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    COMMENT "Compressing ${name}")
  list(APPEND GLIMT_GZIPPED ${GLIMT_GZIP_DIR}/${name}.gz)
endforeach()
add_custom_target(glimt_compressed_docs ALL DEPENDS ${GLIMT_GZIPPED})
foreach(page ${GLIMT_MAN_PAGES})
  install(FILES ${GLIMT_GZIP_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endforeach()
install(FILES packaging/copyright ${GLIMT_GZIP_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(FILES packaging/${GLIMT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${GLIMT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
if(TARGET glimt_icons)
  foreach(size ${GLIMT_ICON_SIZES})
    install(FILES ${GLIMT_ICON_DIR}/hicolor/${size}x${size}/apps/glimt.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()
