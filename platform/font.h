// The font layer: text rasterised with FreeType from font files that
// fontconfig locates, the same pixels on every machine with the same font
// packages.
//
// Faces are asked for by the names that files and settings store. The
// Windows names files carry (Korean ones included) map through one table
// to free families, so they draw alike on every machine:
//   굴림, 돋움 (and 굴림체, 돋움체, Gulim, Dotum)     -> NanumGothic
//   바탕, 궁서 (and 바탕체, 궁서체, Batang, Gungsuh)  -> NanumMyeongjo
//   Arial, MS Sans Serif, Verdana, Tahoma            -> Liberation Sans
//   Times New Roman                                  -> Liberation Serif
//   Courier New                                      -> Liberation Mono
// Any other name is the family of that name when an outline font of it is
// installed (NanumBarunGothic, DejaVu Sans, ...), and NanumGothic, as a
// stand-in, when none is. Each name is resolved once and remembered.
// fontconfig is only asked where the file of that exact family lies; a
// configuration that offers another family is refused (the error names the
// package to install), and none of its rendering settings (hinting,
// antialiasing, subpixel order, filters, aliases) is read. Load flags are
// fixed here; hard or smoothed edges are chosen per request. Smoothed text
// is FreeType's grey drawing with its one-bit drawing laid over it at full
// ink, so every pixel the one-bit drawing lights is full ink either way and
// no stroke fades on a board that shows only the top bit of a channel
// (the grey drawing alone spreads a one-pixel stem of the Korean faces over
// two columns at half ink each). Characters a face lacks
// come from NanumGothic; bold and italic come from the family's own faces,
// else from a fixed embolden and shear.
//
// Resolution is fixed at 96 pixels per inch. Everything here is
// thread-safe; faces are opened once and kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvix {

// a * b / c rounded to the nearest integer (halves away from zero), as the
// Windows MulDiv computes it; 0 when c is 0.
int MulDiv(int a, int b, int c);
// Character height in pixels of a point size at 96 DPI: MulDiv(points, 96, 72).
int PointsToPixels(int points);

// The fields of a Windows LOGFONT that drawing uses. The face name is UTF-8.
struct LogFont {
    int32_t lfHeight = 0;  // < 0: character height in pixels; > 0: cell height; 0: 16 pixels
    int32_t lfWidth = 0;   // average character width in pixels; 0: the face's own
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;  // 600 and above: bold
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;  // kNonAntialiasedQuality: hard edges; anything else smoothed edges
    uint8_t lfPitchAndFamily = 0;
    std::string lfFaceName;  // UTF-8
};
inline constexpr uint8_t kNonAntialiasedQuality = 3;
inline constexpr uint8_t kAntialiasedQuality = 4;

// The family a stored face name is drawn in: the table's family for a
// Windows name, the installed family of that name (as its font spells it),
// else "NanumGothic". The name may be UTF-8 or CP949 bytes. The text lives
// as long as the process.
const char* MappedFontFamily(std::string_view faceName);
// The families the program's font packages install, each drawn as itself:
// the text entry's face list always has them.
inline constexpr const char* kOfferedFontFamilies[] = {"NanumGothic",  "NanumMyeongjo", "NanumBarunGothic",
                                                       "DejaVu Sans", "DejaVu Serif",  "Liberation Sans"};
// Every installed outline family, each once by its font's first family name
// (as fontconfig lists it, without any of its substitutions), sorted by
// name with letter case aside: the text entry's face list. Each is drawn as
// itself (MappedFontFamily gives it back). Empty when fontconfig cannot
// start.
std::vector<std::string> InstalledOutlineFamilies();
// Whether a face name is drawn in NanumGothic only because no installed
// font has that family (a family fontconfig would merely substitute does
// not count as installed). Never true for the table's names or "".
bool FontFaceMissing(std::string_view faceName);
// The fontconfig rules that let the toolkit's own text (an editor field, a
// face list) show each Windows name of the table in the family the board
// draws it in, rather than in whatever fontconfig would substitute.
std::string WindowsFaceAliasConfig();
// Adds those rules to the process's fontconfig once, before the toolkit
// first asks for a face; true when they are in. The drawing here does not
// read them.
bool AliasWindowsFacesForToolkit();
// The Debian package that holds a mapped family (or the interface family
// below).
const char* FontPackageOfFamily(std::string_view family);

// The face the windows draw their texts in when the interface is Japanese:
// the desktop's usual faces have no kanji, and a Korean face only some, so
// without it most of the interface would show empty boxes. The board's
// texts use it only where a text names it.
inline constexpr const char* kJapaneseInterfaceFamily = "Noto Sans CJK JP";

// The characters of a line (each once, in order of first use; control
// characters aside) that the family's regular face has no glyph for, with
// no fallback to another face. False, with `error` set, when the family is
// not installed.
bool FindMissingGlyphs(std::string_view family, std::string_view utf8, std::u32string& missing,
                       std::string* error = nullptr);

struct TextExtent {
    int width = 0;
    int height = 0;
    bool operator==(const TextExtent&) const = default;
};

// Glyph coverage of one line of text: width x height bytes, rows top
// first, 0 (background) to 255 (ink); with hard edges only 0 and 255, and
// smoothed 255 wherever the hard-edged drawing of a character has ink.
struct TextCoverage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> alpha;
};

// The extent of a line of UTF-8 text in a font: the sum of the advances
// (control characters take no room) by the font's ascent + descent (a line
// with characters from NanumGothic: the larger ascent and the larger
// descent of the two faces). Empty text has the width 0 and the font's
// height.
// False, with `error` set, when the family's files cannot be found.
bool MeasureText(const LogFont& font, std::string_view utf8, TextExtent& extent, std::string* error = nullptr);
// Draws the line at (0, 0) into a coverage map of its extent, underline
// included. A line of more than 64 M pixels is refused.
bool RasterizeText(const LogFont& font, std::string_view utf8, TextCoverage& out, std::string* error = nullptr);

// Checks that every mapped family can be found; false with the missing
// package named in `error`.
bool FontFilesAvailable(std::string* error = nullptr);
// The file that serves a family in a style; "" when there is none.
std::string FontFileOfFamily(std::string_view family, bool bold, bool italic);

// Starts loading fontconfig's configuration (every font folder and its
// cache) on a thread of its own. The toolkit's first measure of a text
// otherwise waits for that load while the program starts; begun at once,
// it runs beside the toolkit's own start. The program's end waits for the
// thread. Later calls do nothing.
void LoadFontConfigurationAhead();

}  // namespace orvix
