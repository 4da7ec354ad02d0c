// The font layer over FreeType and fontconfig (see font.h).
#include "platform/font.h"
#include "platform/reasons.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "platform/text_encoding.h"

namespace orvix {

int MulDiv(int a, int b, int c) {
    if (c == 0) return 0;
    const int64_t p = int64_t(a) * b;
    const bool negative = (p < 0) != (c < 0);
    const int64_t ap = p < 0 ? -p : p;
    const int64_t ac = c < 0 ? -int64_t(c) : c;
    const int64_t q = (ap + ac / 2) / ac;
    return int(negative ? -q : q);
}

int PointsToPixels(int points) { return MulDiv(points, 96, 72); }

namespace {

constexpr const char* kGothic = "NanumGothic";
constexpr const char* kMyeongjo = "NanumMyeongjo";
constexpr const char* kSans = "Liberation Sans";
constexpr const char* kSerif = "Liberation Serif";
constexpr const char* kMono = "Liberation Mono";

// Length of the UTF-8 sequence at s[i] (1 for a byte that starts none,
// with `ok` false).
size_t Utf8Sequence(std::string_view s, size_t i, char32_t& cp, bool& ok) {
    const auto c = uint8_t(s[i]);
    ok = true;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    const int more = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
    if (more == 0 || i + size_t(more) >= s.size()) {
        ok = false;
        cp = 0xFFFD;
        return 1;
    }
    char32_t v = c & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
        const auto b = uint8_t(s[i + size_t(k)]);
        if ((b & 0xC0) != 0x80) {
            ok = false;
            cp = 0xFFFD;
            return 1;
        }
        v = (v << 6) | (b & 0x3F);
    }
    cp = v;
    return size_t(more) + 1;
}

bool IsValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        char32_t cp;
        bool ok;
        i += Utf8Sequence(s, i, cp, ok);
        if (!ok) return false;
    }
    return true;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Calls `visit` with each installed outline font, of the family `family`
// only when one is given (fontconfig's list: no substitution).
template <typename Visit>
void ForEachOutlineFont(const char* family, Visit visit) {
    if (!FcInit()) return;
    FcPattern* pattern = FcPatternCreate();
    if (family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    for (int i = 0; set && i < set->nfont; ++i) visit(set->fonts[i]);
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
}

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp;
        bool ok;
        i += Utf8Sequence(s, i, cp, ok);
        out.push_back(cp);
    }
    return out;
}

// A stored face name as UTF-8 (files keep CP949 bytes), without the
// trailing blanks and NULs of fixed fields.
std::string NormalizedFaceName(std::string_view faceName) {
    std::string name(faceName);
    if (!IsValidUtf8(name)) name = Cp949ToUtf8(name);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    return name;
}

// The Windows face names files carry, each with the free family that
// stands for it.
constexpr std::pair<const char*, const char*> kWindowsFaces[] = {
    {"굴림", kGothic},        {"굴림체", kGothic},       {"돋움", kGothic},     {"돋움체", kGothic},
    {"gulim", kGothic},       {"gulimche", kGothic},     {"dotum", kGothic},    {"dotumche", kGothic},
    {"바탕", kMyeongjo},      {"바탕체", kMyeongjo},     {"궁서", kMyeongjo},   {"궁서체", kMyeongjo},
    {"batang", kMyeongjo},    {"batangche", kMyeongjo},  {"gungsuh", kMyeongjo}, {"gungsuhche", kMyeongjo},
    {"arial", kSans},         {"ms sans serif", kSans},  {"verdana", kSans},    {"tahoma", kSans},
    {"times new roman", kSerif}, {"courier new", kMono},
};

// The free family that stands for a Windows face name; null for any other
// name.
const char* WindowsFaceFamily(const std::string& name) {
    const std::string lower = Lower(name);
    for (const auto& [stored, family] : kWindowsFaces)
        if (lower == stored) return family;
    return nullptr;
}

// ---- the shared FreeType state, behind one lock -------------------------

// How a stored face name is drawn: the family, and whether that family
// stands in for a face this system does not have.
struct ResolvedFace {
    const char* family = nullptr;
    bool standIn = false;
};

struct FaceEntry {
    FT_Face face = nullptr;
    bool synthBold = false;
    bool synthItalic = false;
};

struct GlyphKey {
    FT_Face face;
    int ppem, xppem;
    bool mono, bold, italic;
    FT_UInt glyph;
    bool operator==(const GlyphKey&) const = default;
};
struct GlyphKeyHash {
    size_t operator()(const GlyphKey& k) const {
        size_t h = std::hash<const void*>()(k.face);
        h = h * 31 + size_t(k.ppem);
        h = h * 31 + size_t(k.xppem);
        h = h * 31 + (size_t(k.mono) | size_t(k.bold) << 1 | size_t(k.italic) << 2);
        h = h * 31 + k.glyph;
        return h;
    }
};
struct CachedGlyph {
    bool rendered = false;  // the bitmap below is there (measuring large sizes needs only the advance)
    int left = 0, top = 0, width = 0, height = 0, advance = 0;
    // The box of the glyph's one-bit drawing (up to kInkPixelsPerEm; beyond,
    // its outline's), from the pen on the baseline: columns from inkLeft to
    // inkRight, rows inkAbove above to inkBelow below. Empty without ink.
    bool ink = false;
    int inkLeft = 0, inkRight = 0, inkAbove = 0, inkBelow = 0;
    std::vector<uint8_t> alpha;
};

// Up to this size a glyph is drawn as soon as it is measured: its line
// must hold every pixel of its one-bit drawing (the Windows ascent and
// descent of some faces are lower than their hinted descenders, Korean
// glyphs reach below the line of a Latin face, and some glyphs reach past
// their advance), and the drawing is then ready for the rasterising that
// follows. Larger sizes (nothing a board shows) measure from the outline
// alone, so a hostile size costs no bitmaps.
constexpr int kInkPixelsPerEm = 256;
// Glyphs whose pen lies beyond this do not widen or heighten the line: no
// picture is that wide, and measuring a hostile line draws no more.
constexpr int kInkSpan = 32768;
// The longest face name looked for (in bytes, as stored).
constexpr size_t kMaxFaceName = 255;

struct Metrics {
    int ppem = 16, xppem = 16, ascent = 0, descent = 0;
};

class FontEngine {
public:
    static FontEngine& Get() {
        static FontEngine engine;
        return engine;
    }
    std::mutex mutex;

    bool Ready(std::string* error) {
        if (!m_library) {
            if (error) *error = ReasonText(Reason::FontLibraryUnavailable);
            return false;
        }
        return true;
    }

    // The family a stored face name is drawn in, found once per name: a
    // Windows name takes its free family from the table (the same pixels on
    // every machine), any other name the installed family of that name, and
    // a name no installed font carries NanumGothic.
    ResolvedFace Resolve(std::string_view faceName) {
        // No family has a name of this length: a damaged or hostile file's.
        std::string_view trimmed = faceName;
        while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\0')) trimmed.remove_suffix(1);
        if (trimmed.size() > kMaxFaceName) return {kGothic, true};
        auto it = m_resolved.find(faceName);
        if (it != m_resolved.end()) return it->second;
        const std::string name = NormalizedFaceName(faceName);
        ResolvedFace r;
        if (const char* family = WindowsFaceFamily(name)) {
            r.family = family;
        } else if (const std::string installed = InstalledFamily(name); !installed.empty()) {
            r.family = m_familyNames.insert(installed).first->c_str();
        } else {
            r.family = kGothic;
            r.standIn = !name.empty();
        }
        // Names come from files: a flood of distinct ones is forgotten, not kept.
        if (m_resolved.size() >= 4096) m_resolved.clear();
        m_resolved.emplace(std::string(faceName), r);
        return r;
    }

    // The family of an installed outline font whose own family names
    // include `name` (letter case aside), spelled as the font spells it; ""
    // when there is none. What fontconfig's configuration would substitute
    // for the name does not count.
    std::string InstalledFamily(const std::string& name) {
        std::string found;
        if (name.empty()) return found;
        const std::string lower = Lower(name);
        ForEachOutlineFont(name.c_str(), [&](FcPattern* font) {
            FcChar8* family = nullptr;
            for (int n = 0; found.empty() && FcPatternGetString(font, FC_FAMILY, n, &family) == FcResultMatch; ++n)
                if (Lower(reinterpret_cast<const char*>(family)) == lower) found = reinterpret_cast<const char*>(family);
        });
        return found;
    }

    // The family's file in a style, located by fontconfig without any of
    // its substitutions; "" when the family is not installed.
    std::string FindFile(const std::string& family, bool bold, bool italic, int* index) {
        const auto key = std::make_tuple(family, bold, italic);
        auto it = m_files.find(key);
        if (it != m_files.end()) {
            if (index) *index = it->second.second;
            return it->second.first;
        }
        std::string best;
        int bestIndex = 0;
        if (FcInit()) {
            FcPattern* pattern = FcPatternCreate();
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
            // Text is drawn from outlines at any size: bitmap-only fonts do not serve.
            FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
            FcObjectSet* objects =
                FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
            FcFontSet* set = FcFontList(nullptr, pattern, objects);
            const int wantWeight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
            std::tuple<int, int, std::string> bestRank{1 << 30, 0, ""};
            for (int i = 0; set && i < set->nfont; ++i) {
                FcPattern* font = set->fonts[i];
                // Only a font whose own family is the one asked for.
                bool familyOk = false;
                FcChar8* name = nullptr;
                for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &name) == FcResultMatch; ++n)
                    if (Lower(reinterpret_cast<const char*>(name)) == Lower(family)) familyOk = true;
                FcChar8* file = nullptr;
                if (!familyOk || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
                int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL, fontIndex = 0;
                FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
                FcPatternGetInteger(font, FC_SLANT, 0, &slant);
                FcPatternGetInteger(font, FC_WIDTH, 0, &width);
                FcPatternGetInteger(font, FC_INDEX, 0, &fontIndex);
                const bool isItalic = slant != FC_SLANT_ROMAN;
                // The family's normal width first: a family may list its
                // condensed faces under its own name too.
                const int rank = std::abs(weight - wantWeight) + (isItalic != italic ? 1000 : 0) +
                                 10000 * std::abs(width - FC_WIDTH_NORMAL);
                auto candidate = std::make_tuple(rank, fontIndex, std::string(reinterpret_cast<const char*>(file)));
                if (candidate < bestRank) bestRank = candidate;
            }
            if (std::get<0>(bestRank) < (1 << 30)) {
                best = std::get<2>(bestRank);
                bestIndex = std::get<1>(bestRank);
            }
            if (set) FcFontSetDestroy(set);
            FcObjectSetDestroy(objects);
            FcPatternDestroy(pattern);
        }
        m_files[key] = {best, bestIndex};
        if (index) *index = bestIndex;
        return best;
    }

    // The face that serves a family in a style, opened once.
    FaceEntry* Face(const std::string& family, bool bold, bool italic, std::string* error) {
        const auto key = std::make_tuple(family, bold, italic);
        auto it = m_faces.find(key);
        if (it != m_faces.end()) return it->second.face ? &it->second : nullptr;
        FaceEntry entry;
        int index = 0;
        const std::string file = FindFile(family, bold, italic, &index);
        if (!file.empty() && m_library) {
            auto open = m_opened.find(file + "#" + std::to_string(index));
            if (open != m_opened.end()) {
                entry.face = open->second;
            } else if (FT_New_Face(m_library, file.c_str(), index, &entry.face) == 0) {
                FT_Select_Charmap(entry.face, FT_ENCODING_UNICODE);
                m_opened[file + "#" + std::to_string(index)] = entry.face;
            } else {
                entry.face = nullptr;
            }
            if (entry.face) {
                // Some bold faces (NanumMyeongjo's) carry only their weight,
                // not the bold flag: emboldening them again would draw them
                // far heavier and wider than their own design.
                const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(entry.face, FT_SFNT_OS2));
                const bool faceBold = (entry.face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ||
                                      (os2 && os2->version != 0xFFFF && os2->usWeightClass >= 600);
                const bool faceItalic = (entry.face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
                entry.synthBold = bold && !faceBold;
                entry.synthItalic = italic && !faceItalic;
            }
        }
        auto& stored = m_faces[key] = entry;
        if (!stored.face) {
            if (error)
                *error = ReasonText(Reason::FontFamilyMissing, {family, FontPackageOfFamily(family)});
            return nullptr;
        }
        return &stored;
    }

    static Metrics SizeFace(FT_Face face, const LogFont& font) {
        Metrics m;
        const int upem = face->units_per_EM ? face->units_per_EM : 2048;
        int winAscent = face->ascender, winDescent = -face->descender;
        if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
            if (os2->usWinAscent + os2->usWinDescent > 0) {
                winAscent = os2->usWinAscent;
                winDescent = os2->usWinDescent;
            }
        }
        int ppem = 16;
        if (font.lfHeight < 0) {
            ppem = -font.lfHeight;
        } else if (font.lfHeight > 0) {
            ppem = MulDiv(font.lfHeight, upem, std::max(1, winAscent + winDescent));
        }
        // Far beyond any board; keeps hostile sizes from costing seconds.
        ppem = std::clamp(ppem, 1, 2000);
        int xppem = ppem;
        if (font.lfWidth > 0) {
            int natural = ppem / 2;
            if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)))
                if (os2->xAvgCharWidth > 0) natural = MulDiv(os2->xAvgCharWidth, ppem, upem);
            natural = std::max(natural, 1);
            xppem = std::clamp(MulDiv(ppem, font.lfWidth, natural), 1, 16000);
        }
        m.ppem = ppem;
        m.xppem = xppem;
        m.ascent = MulDiv(winAscent, ppem, upem);
        m.descent = MulDiv(winDescent, ppem, upem);
        return m;
    }

    // Called before a layout starts, never during one: the layout holds
    // pointers into the cache.
    void TrimGlyphCache() {
        if (m_glyphs.size() > 50000 || m_glyphBytes > (size_t(256) << 20)) {
            m_glyphs.clear();
            m_glyphBytes = 0;
        }
    }

    static bool DrawnWhenMeasured(const Metrics& m) {
        return m.ppem <= kInkPixelsPerEm && m.xppem <= kInkPixelsPerEm;
    }

    // A glyph as drawn for `mono` (hard edges) or smoothed, drawn once and
    // kept. A smoothed glyph is the grey drawing with the hard-edged drawing
    // laid over it at full ink: a one-pixel stem that the grey drawing
    // spreads over two columns at half ink each would vanish on a board that
    // lights only the top bit of a channel, while the hard-edged drawing
    // puts it in one column. Without `draw` only the advance and the
    // outline's extent are needed.
    const CachedGlyph* Glyph(FaceEntry& entry, const Metrics& m, bool mono, FT_UInt glyph, bool draw) {
        GlyphKey key{entry.face, m.ppem, m.xppem, mono, entry.synthBold, entry.synthItalic, glyph};
        auto it = m_glyphs.find(key);
        if (it != m_glyphs.end() && (it->second.rendered || !draw)) return &it->second;
        CachedGlyph g;
        if (LoadGlyph(entry, m, mono, glyph, draw, g) && draw) {
            if (mono) {
                if (DrawnWhenMeasured(m)) InkOf(g, g);
            } else {
                CachedGlyph hard;
                if (LoadGlyph(entry, m, true, glyph, true, hard)) {
                    if (DrawnWhenMeasured(m)) InkOf(hard, g);
                    LayOver(hard, g);
                }
            }
        }
        m_glyphBytes += g.alpha.size();
        return &(m_glyphs[key] = std::move(g));
    }

private:
    // The box of a one-bit drawing.
    static void InkOf(const CachedGlyph& hard, CachedGlyph& g) {
        g.ink = hard.width > 0 && hard.height > 0 &&
                std::any_of(hard.alpha.begin(), hard.alpha.end(), [](uint8_t a) { return a != 0; });
        g.inkLeft = hard.left;
        g.inkRight = hard.left + hard.width;
        g.inkAbove = hard.top;
        g.inkBelow = hard.height - hard.top;
    }

    // Loads and (with `bitmap`) draws one glyph with hard edges or smoothed.
    bool LoadGlyph(FaceEntry& entry, const Metrics& m, bool mono, FT_UInt glyph, bool bitmap, CachedGlyph& g) {
        FT_Face face = entry.face;
        FT_Set_Pixel_Sizes(face, FT_UInt(m.xppem), FT_UInt(m.ppem));
        const FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
        if (FT_Load_Glyph(face, glyph, flags) != 0) return false;
        FT_GlyphSlot slot = face->glyph;
        int extra = 0;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (entry.synthBold) {
                const FT_Pos strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
                FT_Outline_EmboldenXY(&slot->outline, strength, 0);
                extra = int((strength + 32) >> 6);
            }
            if (entry.synthItalic) {
                FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
                FT_Outline_Transform(&slot->outline, &shear);
            }
        }
        g.advance = int((slot->advance.x + 32) >> 6) + extra;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0) {
            FT_BBox box;
            FT_Outline_Get_CBox(&slot->outline, &box);
            g.ink = true;
            g.inkLeft = int(box.xMin >> 6);
            g.inkRight = int((box.xMax + 63) >> 6);
            g.inkAbove = int((box.yMax + 63) >> 6);
            g.inkBelow = int((-box.yMin + 63) >> 6);
        }
        g.rendered = bitmap;
        if (!bitmap) return true;
        if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return false;
        const FT_Bitmap& b = slot->bitmap;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = int(b.width);
        g.height = int(b.rows);
        g.alpha.resize(size_t(g.width) * size_t(g.height));
        for (int y = 0; y < g.height; ++y) {
            const uint8_t* row = b.buffer + ptrdiff_t(y) * b.pitch;
            uint8_t* out = g.alpha.data() + size_t(y) * size_t(g.width);
            if (b.pixel_mode == FT_PIXEL_MODE_MONO) {
                for (int x = 0; x < g.width; ++x) out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            } else {
                std::memcpy(out, row, size_t(g.width));
            }
        }
        return true;
    }

    // Every pixel that `hard` lights becomes full ink in `soft`, whose box
    // grows to hold both; the advance stays the smoothed glyph's.
    static void LayOver(const CachedGlyph& hard, CachedGlyph& soft) {
        if (hard.width <= 0 || hard.height <= 0) return;
        const bool softEmpty = soft.width <= 0 || soft.height <= 0;
        const int left = softEmpty ? hard.left : std::min(soft.left, hard.left);
        const int top = softEmpty ? hard.top : std::max(soft.top, hard.top);
        const int right = softEmpty ? hard.left + hard.width : std::max(soft.left + soft.width, hard.left + hard.width);
        const int bottom = softEmpty ? hard.top - hard.height : std::min(soft.top - soft.height, hard.top - hard.height);
        const int width = right - left, height = top - bottom;
        // Ink over ink, row by row.
        auto put = [](const CachedGlyph& g, std::vector<uint8_t>& into, int intoWidth, int dx, int dy) {
            for (int y = 0; y < g.height; ++y) {
                const uint8_t* from = g.alpha.data() + size_t(y) * size_t(g.width);
                uint8_t* to = into.data() + size_t(dy + y) * size_t(intoWidth) + size_t(dx);
                for (int x = 0; x < g.width; ++x) to[x] = std::max(to[x], from[x]);
            }
        };
        if (!softEmpty && width == soft.width && height == soft.height) {
            // Usually the hard-edged drawing lies within the smoothed one.
            put(hard, soft.alpha, width, hard.left - left, top - hard.top);
            return;
        }
        std::vector<uint8_t> alpha(size_t(width) * size_t(height), 0);
        if (!softEmpty) put(soft, alpha, width, soft.left - left, top - soft.top);
        put(hard, alpha, width, hard.left - left, top - hard.top);
        soft.left = left;
        soft.top = top;
        soft.width = width;
        soft.height = height;
        soft.alpha = std::move(alpha);
    }

    FontEngine() {
        if (FT_Init_FreeType(&m_library) != 0) {
            m_library = nullptr;
            return;
        }
        // Fixed here, whatever FREETYPE_PROPERTIES says.
        FT_UInt interpreter = TT_INTERPRETER_VERSION_40;
        FT_Property_Set(m_library, "truetype", "interpreter-version", &interpreter);
    }
    ~FontEngine() {
        for (auto& [name, face] : m_opened) FT_Done_Face(face);
        if (m_library) FT_Done_FreeType(m_library);
    }
    FT_Library m_library = nullptr;
    std::map<std::tuple<std::string, bool, bool>, std::pair<std::string, int>> m_files;
    std::map<std::tuple<std::string, bool, bool>, FaceEntry> m_faces;
    std::map<std::string, FT_Face> m_opened;
    std::map<std::string, ResolvedFace, std::less<>> m_resolved;
    std::set<std::string> m_familyNames;  // installed families named so far; never shrinks
    std::unordered_map<GlyphKey, CachedGlyph, GlyphKeyHash> m_glyphs;
    size_t m_glyphBytes = 0;  // the drawings the cache holds
};

struct PlacedGlyph {
    const CachedGlyph* glyph;
    int penX;
    int baseline;
};

// Lays a line out under the engine's lock.
bool LayOut(FontEngine& engine, const LogFont& font, std::string_view utf8, TextExtent& extent,
            std::vector<PlacedGlyph>* placed, Metrics* lineMetrics, std::string* error) {
    const bool bitmaps = placed != nullptr;
    if (!engine.Ready(error)) return false;
    engine.TrimGlyphCache();
    const std::string_view family = engine.Resolve(font.lfFaceName).family;
    const bool bold = font.lfWeight >= 600;
    const bool italic = font.lfItalic != 0;
    const bool mono = font.lfQuality == kNonAntialiasedQuality;
    FaceEntry* main = engine.Face(std::string(family), bold, italic, error);
    if (!main) return false;
    const Metrics m = FontEngine::SizeFace(main->face, font);
    FaceEntry* fallback = nullptr;
    Metrics fallbackMetrics;
    int pen = 0, inkLeft = 0, inkRight = 0, inkAbove = 0, inkBelow = 0;
    for (char32_t cp : DecodeUtf8(utf8)) {
        if (cp < 0x20 || cp == 0x7F) continue;  // control characters take no room
        FaceEntry* entry = main;
        const Metrics* metrics = &m;
        FT_UInt index = FT_Get_Char_Index(main->face, FT_ULong(cp));
        if (index == 0 && family != kGothic) {
            if (!fallback) {
                fallback = engine.Face(kGothic, bold, italic, nullptr);
                if (fallback) fallbackMetrics = FontEngine::SizeFace(fallback->face, font);
            }
            if (fallback) {
                const FT_UInt other = FT_Get_Char_Index(fallback->face, FT_ULong(cp));
                if (other != 0) {
                    entry = fallback;
                    metrics = &fallbackMetrics;
                    index = other;
                }
            }
        }
        const bool counts = pen < kInkSpan;
        const CachedGlyph* g =
            engine.Glyph(*entry, *metrics, mono, index, bitmaps || (counts && FontEngine::DrawnWhenMeasured(*metrics)));
        if (counts && g->ink) {
            inkLeft = std::min(inkLeft, pen + g->inkLeft);
            inkRight = std::max(inkRight, pen + g->inkRight);
            inkAbove = std::max(inkAbove, g->inkAbove);
            inkBelow = std::max(inkBelow, g->inkBelow);
        }
        if (placed) placed->push_back({g, pen, 0});
        pen += g->advance;
    }
    // The line holds every pixel of its glyphs' one-bit drawings: no stroke
    // is cut where a glyph reaches beyond the face's own ascent or descent
    // (hinted descenders of some faces, Korean glyphs on a Latin face's
    // line), before the pen's start or past the last advance (slanted and
    // overhanging glyphs).
    Metrics line = m;
    line.ascent = std::max(m.ascent, inkAbove);
    line.descent = std::max(m.descent, inkBelow);
    const int shift = -std::min(inkLeft, 0);
    if (placed)
        for (PlacedGlyph& p : *placed) {
            p.penX += shift;
            p.baseline = line.ascent;
        }
    if (lineMetrics) *lineMetrics = line;
    extent.width = std::max(0, shift + std::max(pen, inkRight));
    extent.height = line.ascent + line.descent;
    return true;
}

}  // namespace

const char* MappedFontFamily(std::string_view faceName) {
    FontEngine& engine = FontEngine::Get();
    std::lock_guard lock(engine.mutex);
    return engine.Resolve(faceName).family;
}

std::vector<std::string> InstalledOutlineFamilies() {
    std::vector<std::string> families;
    FontEngine& engine = FontEngine::Get();
    std::lock_guard lock(engine.mutex);
    ForEachOutlineFont(nullptr, [&](FcPattern* font) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family && *family)
            families.emplace_back(reinterpret_cast<const char*>(family));
    });
    std::sort(families.begin(), families.end(), [](const std::string& a, const std::string& b) {
        const std::string la = Lower(a), lb = Lower(b);
        return la != lb ? la < lb : a < b;
    });
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

std::string WindowsFaceAliasConfig() {
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
    for (const auto& [stored, family] : kWindowsFaces) {
        xml += "  <alias binding=\"same\"><family>";
        xml += stored;
        xml += "</family><prefer><family>";
        xml += family;
        xml += "</family></prefer></alias>\n";
    }
    return xml + "</fontconfig>\n";
}

bool AliasWindowsFacesForToolkit() {
    static const bool loaded = [] {
        if (!FcInit()) return false;
        const std::string xml = WindowsFaceAliasConfig();
        return FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(xml.c_str()),
                                              FcFalse) == FcTrue;
    }();
    return loaded;
}

bool FontFaceMissing(std::string_view faceName) {
    FontEngine& engine = FontEngine::Get();
    std::lock_guard lock(engine.mutex);
    return engine.Resolve(faceName).standIn;
}

const char* FontPackageOfFamily(std::string_view family) {
    if (family.rfind("Noto Sans CJK", 0) == 0) return "fonts-noto-cjk";
    return family.rfind("Liberation", 0) == 0 ? "fonts-liberation" : "fonts-nanum";
}

bool FindMissingGlyphs(std::string_view family, std::string_view utf8, std::u32string& missing,
                       std::string* error) {
    missing.clear();
    FontEngine& engine = FontEngine::Get();
    std::lock_guard lock(engine.mutex);
    if (!engine.Ready(error)) return false;
    FaceEntry* face = engine.Face(std::string(family), false, false, error);
    if (!face) return false;
    for (char32_t cp : DecodeUtf8(utf8)) {
        if (cp < 0x20 || cp == 0x7F) continue;  // control characters are not drawn
        if (FT_Get_Char_Index(face->face, FT_ULong(cp)) == 0 && missing.find(cp) == std::u32string::npos)
            missing.push_back(cp);
    }
    return true;
}

bool MeasureText(const LogFont& font, std::string_view utf8, TextExtent& extent, std::string* error) {
    FontEngine& engine = FontEngine::Get();
    std::lock_guard lock(engine.mutex);
    return LayOut(engine, font, utf8, extent, nullptr, nullptr, error);
}

bool RasterizeText(const LogFont& font, std::string_view utf8, TextCoverage& out, std::string* error) {
    FontEngine& engine = FontEngine::Get();
    std::lock_guard lock(engine.mutex);
    TextExtent extent;
    std::vector<PlacedGlyph> placed;
    Metrics m;
    if (!LayOut(engine, font, utf8, extent, &placed, &m, error)) return false;
    if (int64_t(extent.width) * extent.height > (int64_t(64) << 20)) {
        if (error) *error = ReasonText(Reason::TextTooLarge);
        return false;
    }
    out.width = extent.width;
    out.height = extent.height;
    out.alpha.assign(size_t(out.width) * size_t(out.height), 0);
    for (const PlacedGlyph& p : placed) {
        const CachedGlyph& g = *p.glyph;
        const int left = p.penX + g.left, top = p.baseline - g.top;
        // The glyph's rows and columns that fall within the line.
        const int x0 = std::max(0, -left), x1 = std::min(g.width, out.width - left);
        const int y0 = std::max(0, -top), y1 = std::min(g.height, out.height - top);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* from = g.alpha.data() + size_t(y) * size_t(g.width);
            uint8_t* to = out.alpha.data() + size_t(top + y) * size_t(out.width);
            for (int x = x0; x < x1; ++x) to[left + x] = std::max(to[left + x], from[x]);
        }
    }
    if (font.lfUnderline && out.width > 0) {
        const int thickness = std::max(1, m.ppem / 14);
        const int top = std::min(m.ascent + std::max(1, m.descent / 3), std::max(0, out.height - thickness));
        for (int y = top; y < top + thickness && y < out.height; ++y)
            std::fill_n(out.alpha.begin() + ptrdiff_t(y) * out.width, out.width, uint8_t(255));
    }
    return true;
}

bool FontFilesAvailable(std::string* error) {
    FontEngine& engine = FontEngine::Get();
    std::lock_guard lock(engine.mutex);
    for (const char* family : {kGothic, kMyeongjo, kSans, kSerif, kMono}) {
        if (engine.FindFile(family, false, false, nullptr).empty()) {
            if (error)
                *error = ReasonText(Reason::FontFamilyMissing, {family, FontPackageOfFamily(family)});
            return false;
        }
    }
    return true;
}

std::string FontFileOfFamily(std::string_view family, bool bold, bool italic) {
    FontEngine& engine = FontEngine::Get();
    std::lock_guard lock(engine.mutex);
    return engine.FindFile(std::string(family), bold, italic, nullptr);
}

void LoadFontConfigurationAhead() {
    // fontconfig's start is thread-safe: one that asks while this thread
    // loads loads it too and keeps the first configuration.
    struct Loader {
        std::thread thread{[] { FcInit(); }};
        ~Loader() {
            if (thread.joinable()) thread.join();
        }
    };
    static Loader loader;
}

}  // namespace orvix

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its configuration and caches for the life of the
// process; it may only be ended (FcFini) when no other library of the
// process (GTK, pango) uses it any more, which no program can know. The
// leak checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
