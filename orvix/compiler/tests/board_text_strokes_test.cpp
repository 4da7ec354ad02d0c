// Text drawn for a board keeps every stroke, in the face it names. Each
// character is drawn here with FreeType directly, one bit per pixel, in the
// face the program maps its font to; every pixel that drawing lights must be
// lit in the board
// picture the compile makes of a text item holding that character alone, in
// every size, board format and smoothing mode. Boards that keep only the top
// bit of a channel (RGY, Mono, RGB8) show no half-lit pixel, so a stroke
// drawn at half ink over two columns is lost there; the level format shows
// a softened stroke, but never one that has faded away. Every face the
// text entry offers is chosen by its name, as a user picks it, and a line
// in it compiles to exactly FreeType's own drawing of that face.
#include "orvix/compiler/board_resource.h"
#include "orvix/compiler/text_renderers.h"
#include "orvix/model/rich_text.h"
#include "orvix/model/scenario_item.h"
#include "orvix/render/board_image.h"
#include "orvix/render/image_format.h"
#include "orvix/render/item_rendering.h"
#include "platform/font.h"
#include "platform/text_encoding.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace orvix;

namespace {

// The pixels FreeType's one-bit drawing lights, in a line of the one
// character alone.
struct OneBitGlyph {
    std::vector<std::pair<int, int>> lit;  // (x, y)
};

// FreeType's own drawing of lines of characters, on a library of its own.
class OneBitDrawer {
public:
    OneBitDrawer() {
        if (FT_Init_FreeType(&m_library) != 0) m_library = nullptr;
        FT_UInt interpreter = TT_INTERPRETER_VERSION_40;
        if (m_library) FT_Property_Set(m_library, "truetype", "interpreter-version", &interpreter);
    }
    ~OneBitDrawer() {
        for (auto& [file, face] : m_faces) FT_Done_Face(face);
        if (m_library) FT_Done_FreeType(m_library);
    }
    OneBitDrawer(const OneBitDrawer&) = delete;
    OneBitDrawer& operator=(const OneBitDrawer&) = delete;

    // A line of characters in `family`: each character's one-bit drawing
    // (smoothed: its grey drawing with the one-bit one laid over at full
    // ink) at the pen, the pen moving by that drawing's advance; a
    // character the face lacks comes from NanumGothic. The line is as high
    // as the face's Windows ascent and descent and as wide as the advances,
    // grown to hold every pixel of the one-bit drawings. Coverage 0..255,
    // rows top first.
    bool DrawLine(const std::string& family, bool bold, const std::vector<char32_t>& text, int ppem, bool smoothed,
                  int& width, int& height, std::vector<uint8_t>& coverage, std::string& why) {
        FT_Face main = Face(family, bold);
        if (!main) {
            why = "no file for " + family;
            return false;
        }
        struct Drawing {
            int pen, left, top, w, h;
            std::vector<uint8_t> a;
        };
        std::vector<Drawing> drawings;
        int pen = 0, inkLeft = 0, inkRight = 0, inkAbove = 0, inkBelow = 0;
        for (char32_t cp : text) {
            FT_Face face = FT_Get_Char_Index(main, cp) != 0 ? main : Face("NanumGothic", bold);
            if (!face || FT_Get_Char_Index(face, cp) == 0) {
                why = "no face has the character";
                return false;
            }
            FT_Set_Pixel_Sizes(face, FT_UInt(ppem), FT_UInt(ppem));
            int advance = 0;
            for (bool mono : {true, false}) {
                if (!mono && !smoothed) continue;
                if (FT_Load_Char(face, cp, FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL)) !=
                        0 ||
                    FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) {
                    why = "FreeType cannot draw it";
                    return false;
                }
                const FT_Bitmap& b = face->glyph->bitmap;
                Drawing d{pen, face->glyph->bitmap_left, face->glyph->bitmap_top, int(b.width), int(b.rows), {}};
                bool lit = false;
                for (unsigned y = 0; y < b.rows; ++y)
                    for (unsigned x = 0; x < b.width; ++x) {
                        const uint8_t* row = b.buffer + ptrdiff_t(y) * b.pitch;
                        d.a.push_back(mono ? ((row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0) : row[x]);
                        lit = lit || d.a.back() != 0;
                    }
                if (mono && lit) {
                    inkLeft = std::min(inkLeft, pen + d.left);
                    inkRight = std::max(inkRight, pen + d.left + d.w);
                    inkAbove = std::max(inkAbove, d.top);
                    inkBelow = std::max(inkBelow, d.h - d.top);
                }
                drawings.push_back(std::move(d));
                advance = int((face->glyph->advance.x + 32) >> 6);  // the smoothed drawing's when smoothed
            }
            pen += advance;
        }
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(main, FT_SFNT_OS2));
        const long upem = main->units_per_EM;
        const bool win = os2 && os2->usWinAscent + os2->usWinDescent > 0;
        const long a = win ? os2->usWinAscent : main->ascender, dsc = win ? os2->usWinDescent : -main->descender;
        const int ascent = std::max(int((a * ppem + upem / 2) / upem), inkAbove);
        height = ascent + std::max(int((dsc * ppem + upem / 2) / upem), inkBelow);
        const int shift = -inkLeft;
        width = std::max(0, shift + std::max(pen, inkRight));
        coverage.assign(size_t(width) * size_t(height), 0);
        for (const Drawing& d : drawings)
            for (int y = 0; y < d.h; ++y)
                for (int x = 0; x < d.w; ++x) {
                    const int tx = shift + d.pen + d.left + x, ty = ascent - d.top + y;
                    if (tx < 0 || ty < 0 || tx >= width || ty >= height) continue;
                    uint8_t& c = coverage[size_t(ty) * size_t(width) + size_t(tx)];
                    c = std::max(c, d.a[size_t(y) * size_t(d.w) + size_t(x)]);
                }
        return true;
    }

    // The one-bit drawing of a character alone on its line.
    bool Draw(const std::string& family, bool bold, char32_t cp, int ppem, OneBitGlyph& out, std::string& why) {
        int width = 0, height = 0;
        std::vector<uint8_t> coverage;
        if (!DrawLine(family, bold, {cp}, ppem, false, width, height, coverage, why)) return false;
        out.lit.clear();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (coverage[size_t(y) * size_t(width) + size_t(x)]) out.lit.emplace_back(x, y);
        return true;
    }

    bool HasCharacter(const std::string& family, char32_t cp) {
        FT_Face face = Face(family, false);
        return face && FT_Get_Char_Index(face, cp) != 0;
    }

    // The family name the face's own file gives.
    std::string FamilyOfFile(const std::string& family, bool bold) {
        FT_Face face = Face(family, bold);
        return face && face->family_name ? face->family_name : "";
    }

private:
    FT_Face Face(const std::string& family, bool bold) {
        const std::string file = FontFileOfFamily(family, bold, false);
        if (file.empty() || !m_library) return nullptr;
        auto it = m_faces.find(file);
        if (it != m_faces.end()) return it->second;
        FT_Face face = nullptr;
        if (FT_New_Face(m_library, file.c_str(), 0, &face) != 0) return nullptr;
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        return m_faces[file] = face;
    }
    FT_Library m_library = nullptr;
    std::map<std::string, FT_Face> m_faces;
};

// Whether the board lights a pixel (the background is black: value 0),
// read from the packed rows by the format's layout alone.
bool Lit(const BoardImage& image, int x, int y) {
    const BoardImageHeader& h = image.header;
    if (x < 0 || y < 0 || x >= h.width || y >= h.height) return false;
    const int bits = ImageFormatBitsPerPixel(h.format);
    const uint8_t* row = image.pixels.data() + size_t(h.bytesPerRow) * size_t(y);
    if (bits < 8) {
        const int bit = x * bits;
        return ((row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1)) != 0;
    }
    for (int k = 0; k < bits / 8; ++k)
        if (row[size_t(x) * size_t(bits / 8) + size_t(k)] != 0) return true;
    return false;
}

// Pixels of the one-bit drawing that the board does not light, at the
// best placement within one pixel of the expected one; a pixel counts as
// kept when the board lights it or its left or right neighbour (a stem one
// column over is the same stroke).
int MissedPixels(const OneBitGlyph& glyph, const BoardImage& image) {
    int best = int(glyph.lit.size());
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int missed = 0;
            for (const auto& [x, y] : glyph.lit)
                if (!Lit(image, x + dx, y + dy) && !Lit(image, x + dx - 1, y + dy) && !Lit(image, x + dx + 1, y + dy))
                    ++missed;
            best = std::min(best, missed);
        }
    return best;
}

std::string Cp949(const std::string& utf8) {
    const std::string bytes = Utf8ToCp949(utf8);
    EXPECT_EQ(Cp949ToUtf8(bytes), utf8) << "not a CP949 text";
    return bytes;
}

// A text item as the text dialog stores it: red on black in one face,
// written by the dialog's own writer.
std::string TextRtf(const std::string& face, bool bold, int points, const std::string& utf8) {
    Cp949(face);
    Cp949(utf8);
    RichTextRun run;
    run.text = utf8;
    run.faceName = face;
    run.halfPoints = 2 * points;
    run.colour = 0x0000FF;  // red as a COLORREF
    run.bold = bold;
    RichTextParagraph para;
    para.runs.push_back(run);
    RichTextDocument doc;
    doc.paragraphs.push_back(para);
    return WriteRtf(doc);
}

std::vector<char32_t> Characters(const std::string& utf8) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = uint8_t(utf8[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (uint8_t(utf8[i + size_t(k)]) & 0x3F);
        out.push_back(cp);
        i += size_t(n);
    }
    return out;
}

std::string Utf8Of(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xC0 | (cp >> 6));
        s += char(0x80 | (cp & 0x3F));
    } else {
        s += char(0xE0 | (cp >> 12));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    }
    return s;
}

// A board line that lost its strokes, and a spread of the Hangul syllables
// of the Korean code page (every eighth of its 2350).
std::string HangulSample() {
    std::string utf8 = "안녕하세요너녀년";
    int n = 0;
    for (int lead = 0xB0; lead <= 0xC8; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail)
            if (n++ % 8 == 0) utf8 += Cp949ToUtf8(std::string{char(lead), char(trail)});
    return utf8;
}

constexpr const char* kKanaKanji = "あかさたなはまやらわんアカサタナハマヤラワン日本語漢字電光板東京";
constexpr const char* kLatin = "AaBbEeGgHhKkMmWwxyz0123456789@%&";
constexpr uint16_t kFormats[] = {IMAGE_FORMAT_RGY, IMAGE_FORMAT_MONO, IMAGE_FORMAT_RGB8, IMAGE_FORMAT_FULL_COLOR};

struct FaceRow {
    const char* face;  // as stored in the item
    const char* family;  // what the font layer maps it to
    bool bold;
    std::string text;
};

void PrintTo(const FaceRow& row, std::ostream* os) { *os << row.family << (row.bold ? " bold" : ""); }

std::vector<FaceRow> FaceTable() {
    const std::string hangul = HangulSample();
    std::vector<FaceRow> rows = {
        {"굴림", "NanumGothic", false, hangul + kKanaKanji + kLatin},
        {"바탕", "NanumMyeongjo", false, hangul + kKanaKanji},
        {"돋움", "NanumGothic", true, hangul},
        {"Arial", "Liberation Sans", false, kLatin},
        {"Times New Roman", "Liberation Serif", false, kLatin},
        {"Courier New", "Liberation Mono", false, kLatin},
    };
    // Every face of the text entry's list by its own name; Hangul in a
    // Latin face comes from NanumGothic on that face's line.
    std::string someHangul;
    const std::vector<char32_t> all = Characters(hangul);
    for (size_t i = 0; i < all.size(); i += 2) someHangul += Utf8Of(all[i]);
    for (const char* family : kOfferedFontFamilies) {
        rows.push_back({family, family, false, someHangul + kLatin});
        rows.push_back({family, family, true, std::string("안녕하세요너녀년") + kLatin});
    }
    return rows;
}

// One test per row of the face table, so that the rows share the machine's
// cores and no one test carries the whole table's time.
class BoardTextStrokes : public ::testing::TestWithParam<FaceRow> {};

TEST_P(BoardTextStrokes, EveryStrokeOfEveryCharacterReachesTheBoard) {
    ASSERT_TRUE(FontFilesAvailable());
    OneBitDrawer reference;
    RenderingTextRenderer renderer;
    PictureSources sources;
    sources.textRenderer = &renderer;
    // (face, bold, format, smoothing) -> points -> characters that lost a stroke
    std::map<std::tuple<std::string, bool, uint16_t, int>, std::map<int, std::string>> lost;
    int cases = 0;
    const FaceRow& row = GetParam();
    {
        for (char32_t cp : Characters(row.text)) {
            const std::string ch = Utf8Of(cp);
            for (int points = 8; points <= 16; ++points) {
                OneBitGlyph glyph;
                std::string why;
                ASSERT_TRUE(reference.Draw(row.family, row.bold, cp, PointsToPixels(points), glyph, why))
                    << ch << ": " << why;
                for (int smoothing = 0; smoothing <= 2; ++smoothing) {
                    BoardResource res;
                    res.kind = RES_TEXT;
                    res.text = TextRtf(row.face, row.bold, points, ch);
                    res.tabs.assign(256, 0);
                    res.textBytes[3] = uint8_t(smoothing);
                    // The compile's picture of the text, packed for each board
                    // as the compile packs it (the line test below goes through
                    // the whole resource render).
                    Picture picture;
                    ASSERT_TRUE(LoadStillPicture(res, sources, picture, why)) << why;
                    for (uint16_t format : kFormats) {
                        BoardImage image;
                        ASSERT_TRUE(MakeBoardImage(format, picture.Bits(), uint16_t(picture.Width()),
                                                   uint16_t(picture.Height()), picture.Stride(), true, image));
                        ++cases;
                        if (MissedPixels(glyph, image) > 0) lost[{row.face, row.bold, format, smoothing}][points] += ch;
                    }
                }
            }
        }
    }
    // Every character in every size, smoothing mode and board format.
    EXPECT_EQ(cases, int(Characters(row.text).size()) * 9 * 3 * int(std::size(kFormats)));
    for (const auto& [key, bySize] : lost) {
        std::ostringstream what;
        int total = 0;
        for (const auto& [points, chars] : bySize) {
            const std::vector<char32_t> list = Characters(chars);
            total += int(list.size());
            std::string first;
            for (size_t i = 0; i < list.size() && i < 20; ++i) first += Utf8Of(list[i]);
            what << "\n  " << points << " pt: " << list.size() << " (" << first << ")";
        }
        ADD_FAILURE() << std::get<0>(key) << (std::get<1>(key) ? " bold" : "") << ", "
                      << ImageFormatName(std::get<2>(key), false) << ", smoothing " << std::get<3>(key) << ": "
                      << total << " characters lose a stroke" << what.str();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFace, BoardTextStrokes, ::testing::ValuesIn(FaceTable()), [](const auto& info) {
    // The family (the stored face may be Korean) and the weight, and the
    // row's place, which keeps two rows of one family apart.
    std::string name;
    for (const char* c = info.param.family; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name + (info.param.bold ? "Bold" : "") + "_" + std::to_string(info.index);
});

// The text entry's faces, each picked by name, draw as themselves: the
// compiled picture of a Latin and a Hangul line is FreeType's drawing of
// that face (red ink exactly the coverage), and differs from NanumGothic's
// wherever the face has the characters itself.
TEST(BoardTextFaces, EveryOfferedFaceDrawsAsItself) {
    OneBitDrawer reference;
    RenderingTextRenderer renderer;
    PictureSources sources;
    sources.textRenderer = &renderer;
    const char* samples[] = {"Orvix LED 2026 Wg", "안전제일 무재해 달성"};
    // (sample, points, smoothing, bold) -> NanumGothic's picture
    std::map<std::tuple<int, int, int, bool>, std::vector<uint8_t>> gothic;
    std::vector<std::string> faces = {"NanumGothic"};  // first: the others are held against it
    for (const char* family : kOfferedFontFamilies)
        if (std::string(family) != faces[0]) faces.push_back(family);
    for (const std::string& family : faces) {
        for (int s = 0; s < 2; ++s) {
            const std::vector<char32_t> text = Characters(samples[s]);
            bool ownGlyphs = true;
            for (char32_t cp : text) ownGlyphs = ownGlyphs && (cp == U' ' || reference.HasCharacter(family, cp));
            for (bool bold : {false, true}) {
                EXPECT_EQ(reference.FamilyOfFile(family, bold), family);
                for (int points : {9, 12, 20})
                    for (int smoothing : {0, 2}) {
                        SCOPED_TRACE(family + (bold ? " bold" : "") + ", " + samples[s] + ", " +
                                     std::to_string(points) + " pt, smoothing " + std::to_string(smoothing));
                        int width = 0, height = 0;
                        std::vector<uint8_t> want;
                        std::string why;
                        ASSERT_TRUE(reference.DrawLine(family, bold, text, PointsToPixels(points), smoothing != 2,
                                                       width, height, want, why))
                            << why;
                        BoardResource res;
                        res.kind = RES_TEXT;
                        res.text = TextRtf(family, bold, points, samples[s]);
                        res.tabs.assign(256, 0);
                        res.textBytes[3] = uint8_t(smoothing);
                        Picture picture;
                        ASSERT_TRUE(LoadStillPicture(res, sources, picture, why)) << why;
                        ASSERT_EQ(int(picture.Width()), width);
                        ASSERT_EQ(int(picture.Height()), height);
                        std::vector<uint8_t> got(size_t(width) * size_t(height));
                        int stray = 0;
                        for (int y = 0; y < height; ++y) {
                            const uint8_t* row = picture.Bits() + picture.Stride() * size_t(height - 1 - y);
                            for (int x = 0; x < width; ++x) {
                                got[size_t(y) * size_t(width) + size_t(x)] = row[3 * x + 2];
                                stray += row[3 * x] != 0 || row[3 * x + 1] != 0;
                            }
                        }
                        EXPECT_EQ(stray, 0);
                        EXPECT_TRUE(got == want) << "the picture is not FreeType's drawing of the face";
                        std::vector<uint8_t>& ofGothic = gothic[std::make_tuple(s, points, smoothing, bold)];
                        if (family == faces[0]) {
                            ofGothic = got;
                        } else if (ownGlyphs) {
                            EXPECT_FALSE(ofGothic == got) << "drawn in NanumGothic";
                        }
                    }
            }
        }
    }
}

// Character lines (one face and size for the whole line) draw through the
// same font layer, with its smoothed edges.
TEST(BoardTextStrokes, CharacterLinesKeepEveryStroke) {
    OneBitDrawer reference;
    RenderingTextRenderer renderer;
    const std::string text = std::string("안녕하세요너녀년") + kKanaKanji + kLatin;
    std::map<uint16_t, std::string> lost;
    for (char32_t cp : Characters(text)) {
        for (int points = 8; points <= 16; ++points) {
            OneBitGlyph glyph;
            std::string why;
            ASSERT_TRUE(reference.Draw("NanumGothic", false, cp, PointsToPixels(points), glyph, why)) << why;
            CharLineJob job;
            job.text = Cp949(Utf8Of(cp));
            job.faceName = Cp949("굴림");
            job.heightPixels = -PointsToPixels(points);
            job.textColor = 0x0000FF;  // red as a COLORREF
            Picture picture;
            ASSERT_TRUE(renderer.RenderCharLine(job, picture));
            for (uint16_t format : kFormats) {
                BoardImage image;
                ASSERT_TRUE(MakeBoardImage(format, picture.Bits(), uint16_t(picture.Width()),
                                           uint16_t(picture.Height()), picture.Stride(), true, image));
                if (MissedPixels(glyph, image) > 0) lost[format] += Utf8Of(cp) + std::to_string(points) + " ";
            }
        }
    }
    for (const auto& [format, what] : lost)
        ADD_FAILURE() << ImageFormatName(format, false) << ": strokes lost in " << what;
}

// A board line that lost its strokes, through the compile and through the
// simulation: the simulation draws a text item with the routine the
// compile uses, so the simulated board shows the pixels the board gets, and
// every character of the line keeps its strokes where the line places it.
TEST(BoardTextStrokes, TheKoreanLineIsWholeOnTheBoardAndInTheSimulation) {
    const std::string line = "안녕하세요 너녀년";
    OneBitDrawer reference;
    RenderingTextRenderer renderer;
    PictureSources sources;
    sources.textRenderer = &renderer;
    ItemRenderEnvironment env;
    env.regionWidth = 128;
    env.regionHeight = 16;
    env.tabPositions.assign(256, 0);
    LogFont font;
    font.lfFaceName = "굴림";
    font.lfHeight = -PointsToPixels(10);
    for (int smoothing = 0; smoothing <= 2; ++smoothing)
        for (uint16_t format : {IMAGE_FORMAT_RGY, IMAGE_FORMAT_RGB8, IMAGE_FORMAT_FULL_COLOR}) {
            SCOPED_TRACE(std::string(ImageFormatName(format, false)) + ", smoothing " + std::to_string(smoothing));
            ScenarioItem item;
            item.type = ITEM_TEXT;
            item.textBlock.source = TextRtf("굴림", false, 10, line);
            item.textBlock.smoothing = int8_t(smoothing);
            BoardImage simulated;
            ASSERT_TRUE(RenderItem(item, format, 0, env, simulated).made);

            BoardResource res;
            res.kind = RES_TEXT;
            res.text = item.textBlock.source;
            res.tabs.assign(256, 0);
            res.textBytes[3] = uint8_t(smoothing);
            BoardImage board;
            std::string why;
            ASSERT_TRUE(RenderBoardResource(res, format, sources, board.header, board.pixels, [] { return true; }, why))
                << why;
            EXPECT_EQ(simulated.header.width, board.header.width);
            EXPECT_EQ(simulated.header.height, board.header.height);
            EXPECT_EQ(simulated.pixels, board.pixels);

            font.lfQuality = smoothing == 2 ? kNonAntialiasedQuality : kAntialiasedQuality;
            std::string before;
            for (char32_t cp : Characters(line)) {
                TextExtent pen;
                ASSERT_TRUE(MeasureText(font, before, pen));
                before += Utf8Of(cp);
                if (cp == U' ') continue;
                OneBitGlyph glyph;
                ASSERT_TRUE(reference.Draw("NanumGothic", false, cp, PointsToPixels(10), glyph, why)) << why;
                for (auto& [x, y] : glyph.lit) x += pen.width;
                EXPECT_EQ(MissedPixels(glyph, board), 0) << Utf8Of(cp);
            }
        }
}

}  // namespace
