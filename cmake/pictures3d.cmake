# pictures3d: the glyph letters as the 3D text draws them, and the barrel, cube and spiked-cube
# wireframe at a few angles, as two PNG sheets for review.
#   cmake --build <build> --target pictures3d && <build>/pictures3d letters.png objects.png
add_executable(pictures3d ${CMAKE_SOURCE_DIR}/tools/pictures3d.cpp)
# glimt_core is defined after the cmake/ scripts run.
cmake_language(DEFER CALL target_link_libraries pictures3d PRIVATE glimt_core)
