// The fern scene's texts in CP866, defined with the scene in scenes/fern.cpp: the poem table
// (rows 1..5, rows 3 and 5 empty) and the scroller line. Declared here for the scene's test.
#pragma once

#include <array>
#include <string_view>

namespace fern_scene {

// Index 0 is row 1.
extern const std::array<std::string_view, 5> kPoemRows;
extern const std::string_view kScrollerText;

}  // namespace fern_scene
