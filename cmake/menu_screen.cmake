# The menu picture: text art in shell/menu_screen.txt crunched into MenuScreen at build time.
add_executable(crunch ${CMAKE_SOURCE_DIR}/tools/generators/crunch.cpp ${CMAKE_SOURCE_DIR}/tools/generators/byte_array.cpp)
target_include_directories(crunch PRIVATE ${CMAKE_SOURCE_DIR})
set(MENU_SCREEN_ART ${CMAKE_SOURCE_DIR}/shell/menu_screen.txt)
add_custom_command(
  OUTPUT ${GENERATED_DIR}/menu_screen.cpp
  COMMAND crunch ${MENU_SCREEN_ART} ${GENERATED_DIR}/menu_screen.cpp 23
  DEPENDS crunch ${MENU_SCREEN_ART}
  COMMENT "Crunching the menu picture"
  VERBATIM)
set(GLIMT_MENU_SCREEN_SOURCE ${GENERATED_DIR}/menu_screen.cpp)
