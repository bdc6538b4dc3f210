// The small 6x6 font: scroller and caption letters, digits, punctuation and four line-drawing
// corners. Letters keep column 5 blank so that neighbouring characters stay apart.
#include "gfx/fonts.h"

namespace {

// Eight cells a band, cell numbers in the comment above each band.
constexpr const char* kSmallFontArt[] = {
    // 0: А, 1: Б, 2: В, 3: Г, 4: Д, 5: Е, 6: Ж, 7: З
    "XXXX.. XXXX.. XXX... XXXX.. .XXX.. XXXX.. X.X.X. XXX...",
    "X..... X..... X..X.. X..... .X.X.. X..... X.X.X. ...X..",
    "X..X.. XXX... XXX... X..... .X.X.. XXX... .XXX.. .XX...",
    "XXXX.. X..X.. X..X.. X..... .X.X.. X..... X.X.X. ...X..",
    "X..X.. X..X.. X..X.. X..... XXXXX. X..... X.X.X. ...X..",
    "X..X.. XXX... XXX... X..... X...X. XXXX.. X.X.X. XXX...",
    // 8: И, 9: Й, 10: К, 11: Л, 12: М, 13: Н, 14: О, 15: П
    "X..X.. .XX... X..X.. .XXX.. X...X. X..X.. XXXX.. XXXX..",
    "X..X.. ...... X.X... .X.X.. XX.XX. X..X.. X..X.. X..X..",
    "X.XX.. X..X.. XX.... .X.X.. X.X.X. XXXX.. X..X.. X..X..",
    "XX.X.. X.XX.. X.X... .X.X.. X...X. X..X.. X..X.. X..X..",
    "X..X.. XX.X.. X..X.. .X.X.. X...X. X..X.. X..X.. X..X..",
    "X..X.. X..X.. X..X.. XX.X.. X...X. X..X.. XXXX.. X..X..",
    // 16: Р, 17: С, 18: Т, 19: У, 20: Ф, 21: Х, 22: Ц, 23: Ч
    "XXXX.. XXXX.. XXXXX. X..X.. .XXX.. X...X. X..X.. X..X..",
    "X..X.. X..... ..X... X..X.. X.X.X. .X.X.. X..X.. X..X..",
    "X..X.. X..... ..X... X..X.. X.X.X. ..X... X..X.. X..X..",
    "XXXX.. X..... ..X... XXXX.. .XXX.. ..X... X..X.. XXXX..",
    "X..... X..... ..X... ...X.. ..X... .X.X.. XXXXX. ...X..",
    "X..... XXXX.. ..X... XXX... ..X... X...X. ....X. ...X..",
    // 24: Ш, 25: Щ, 26: Ъ, 27: Ы, 28: Ь, 29: Э, 30: Ю, 31: Я
    "X.X.X. X.X.X. XX.... X...X. X..... XXXX.. X.XXX. .XXX..",
    "X.X.X. X.X.X. .X.... X...X. X..... ...X.. X.X.X. X..X..",
    "X.X.X. X.X.X. .XXX.. XXX.X. XXX... .XXX.. XXX.X. X..X..",
    "X.X.X. X.X.X. .X..X. X..XX. X..X.. ...X.. X.X.X. .XXX..",
    "X.X.X. XXXXXX .X..X. X..XX. X..X.. ...X.. X.X.X. .X.X..",
    "XXXXX. .....X .XXX.. XXX.X. XXX... XXXX.. X.XXX. X..X..",
    // 32: 1, 33: 2, 34: 3, 35: 4, 36: 5, 37: 6, 38: 7, 39: 8
    ".XX... XXX... XXXX.. ..XX.. XXXX.. .XXX.. XXXX.. .XX...",
    "X.X... ...X.. ..X... .X.X.. X..... X..... ...X.. X..X..",
    "..X... ...X.. .XX... X..X.. XXX... XXX... ..X... .XX...",
    "..X... .XX... ...X.. XXXX.. ...X.. X..X.. ..X... X..X..",
    "..X... X..... ...X.. ...X.. ...X.. X..X.. .X.... X..X..",
    "XXXX.. XXXX.. XXX... ...X.. XXX... .XX... .X.... .XX...",
    // 40: 9, 41: 0, 42: !, 43: ?, 44: full stop, 45: comma, 46: backslash, 47: at sign
    ".XX... .XX... .X.... XXX... ...... ...... X..... .XXX..",
    "X..X.. X..X.. .X.... ...X.. ...... ...... X..... X...X.",
    "X..X.. X..X.. .X.... ..X... ...... ...... .X.... X.XXX.",
    ".XXX.. X..X.. .X.... .X.... ...... ...... ..X... X.XX..",
    "...X.. X..X.. ...... ...... ...... .X.... ...X.. X.....",
    "XXX... .XX... .X.... .X.... .X.... X..... ...X.. .XXX..",
    // 48: _, 49: -, 50: =, 51: bar across row 2, 52: corner ┌, 53: corner ┐, 54: corner └, 55:
    // corner ┘
    "...... ...... ...... ...... ...... ...... X..... .....X",
    "...... ...... XXXX.. ...... ...... ...... X..... .....X",
    "...... XXXX.. ...... XXXXXX XXXXXX XXXXXX X..... .....X",
    "...... ...... XXXX.. ...... X..... .....X X..... .....X",
    "...... ...... ...... ...... X..... .....X X..... .....X",
    "XXXXXX ...... ...... ...... X..... .....X XXXXXX XXXXXX",
};

}  // namespace

const SmallFontTable SmallFont =
    CellsFromArt<kSmallCellWidth, kSmallCellHeight, kSmallCellCount, 8>(kSmallFontArt);
