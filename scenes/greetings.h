// The greetings scene's constant data, open to its test: the one curved piece the ring is
// built from (four placed copies make the ring), the closing scroller and the greeting names.
// The scene itself is RunGreetingsScene (scenes/scenes.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "gfx/glyph_meshes.h"

constexpr int kPieceVertexCount = 54;  // 6 rings of 9 points, vertex number 9 * ring + point
constexpr int kPieceFaceCount = 104;   // start cap, sides, end cap
constexpr int kGreetingCount = 10;

using PieceFace = std::array<uint8_t, 3>;

extern const std::array<MeshVertex, kPieceVertexCount> PieceVertices;
extern const std::array<PieceFace, kPieceFaceCount> PieceFaces;
// CP866: Cyrillic capitals, digits, ",.-_" and spaces.
extern const std::string_view GreetingsScroller;
// Glyph letters (no 'q') with at most one space, in the order they scroll up.
extern const std::array<std::string_view, kGreetingCount> GreetingNames;
