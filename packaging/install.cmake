# What `cmake --install` and the Debian packages put where: the two programs in games/ (where
# Debian keeps games and demos; -DCMAKE_INSTALL_BINDIR=bin for a bin/ layout), the manual
# pages in section 6, the desktop entry, the icon set, the AppStream metainfo, the bash
# completions, the copyright and the changelog. Two components, one Debian package each:
# glimt (the desktop program and all that belongs to it) and capture (glimt-capture, the one
# that needs FFmpeg's libraries, and its manual page).
set(CMAKE_INSTALL_BINDIR games CACHE PATH "Where the programs go")
include(GNUInstallDirs)

install(TARGETS glimt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT glimt)
if(TARGET glimt-capture)
  install(TARGETS glimt-capture RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT capture)
endif()

# Manual pages and the changelog are installed compressed, as Debian's tools expect; -n keeps
# the date out, so the same sources give the same bytes.
set(GLIMT_GZIP_DIR ${CMAKE_BINARY_DIR}/compressed)
file(MAKE_DIRECTORY ${GLIMT_GZIP_DIR})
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

# Each component: its program's manual page, its bash completion, and the copyright and the
# changelog in a doc folder of its own, as every Debian package carries them.
set(GLIMT_COMPONENTS glimt)
if(TARGET glimt-capture)
  list(APPEND GLIMT_COMPONENTS capture)
endif()
foreach(component ${GLIMT_COMPONENTS})
  set(program glimt)
  if(component STREQUAL capture)
    set(program glimt-capture)
  endif()
  install(FILES ${GLIMT_GZIP_DIR}/${program}.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
          COMPONENT ${component})
  install(FILES packaging/completions/${program}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT ${component})
  install(FILES packaging/copyright ${GLIMT_GZIP_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${program} COMPONENT ${component})
  # In the packages only: what lintian is told to let pass, and why.
  install(FILES packaging/lintian/${program} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

# The desktop entry starts the program it was installed with: by its name under /usr (whose
# games/ and bin/ are on every user's PATH), by its full path under any other prefix, so an
# entry in ~/.local/share/applications starts ~/.local/games/glimt. The prefix is the one of
# the install itself, so `cmake --install --prefix` and the package both get theirs.
set(GLIMT_DESKTOP_ENTRY ${CMAKE_BINARY_DIR}/desktop-entry/${GLIMT_APP_ID}.desktop)
set(GLIMT_INSTALLED_PROGRAM "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/glimt")
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  set(GLIMT_INSTALLED_PROGRAM "${CMAKE_INSTALL_BINDIR}/glimt")
endif()
install(CODE "
  set(program \"${GLIMT_INSTALLED_PROGRAM}\")
  if(\"\${CMAKE_INSTALL_PREFIX}\" STREQUAL \"/usr\")
    set(program glimt)
  elseif(NOT program MATCHES \"^[A-Za-z0-9/._+-]+\$\")
    # The entry's quoting: in double quotes, with \\\\, \\\", \\` and \\$ escaped, and
    # each of those backslashes doubled again by the entry's own string escapes.
    foreach(special \"\\\\\\\\\" \"\\\"\" \"`\" \"\\\$\")
      string(REPLACE \"\${special}\" \"\\\\\\\\\${special}\" program \"\${program}\")
    endforeach()
    string(REPLACE \"%\" \"%%\" program \"\${program}\")
    set(program \"\\\"\${program}\\\"\")
  endif()
  file(READ \"${CMAKE_SOURCE_DIR}/packaging/${GLIMT_APP_ID}.desktop\" entry)
  string(REPLACE \"\\nExec=glimt\\n\" \"\\nExec=\${program}\\n\" entry \"\${entry}\")
  file(WRITE \"${GLIMT_DESKTOP_ENTRY}\" \"\${entry}\")
" COMPONENT glimt)
install(FILES ${GLIMT_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT glimt)
install(FILES packaging/${GLIMT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT glimt)
if(TARGET glimt_icons)
  foreach(size ${GLIMT_ICON_SIZES})
    install(FILES ${GLIMT_ICON_DIR}/hicolor/${size}x${size}/apps/glimt.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT glimt)
  endforeach()
endif()
