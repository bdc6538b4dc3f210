# font_sheet: renders both bitmap fonts, every cell enlarged, into a PNG for review.
#   cmake --build <build> --target font_sheet && <build>/font_sheet fonts.png
add_executable(font_sheet tools/font_sheet.cpp gfx/small_font.cpp gfx/big_font.cpp)
target_include_directories(font_sheet PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(font_sheet PRIVATE PNG::PNG)
