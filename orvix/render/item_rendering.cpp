/*
 * Turns a scenario item or a clock style into a 24-bit picture and packs that picture into the
 * board's image format. RenderItem calls RenderItemPicture, which picks a renderer by item type,
 * and hands the result to PackPicture. RenderClock does the same through ClockText and
 * RenderClockPicture, then centres the result in the effect's region frame. Counter values are
 * first made as CP949 text by the ...ValueText functions and then drawn glyph by glyph from bitmap
 * files. Rendering an animation or a movie also writes frame count and delay into the item's
 * effect, so the item is an output as well as an input.
 */
#include "orvix/render/item_rendering.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "orvix/render/container.h"
#include "orvix/render/effect_context.h"
#include "orvix/render/file_reader.h"
#include "orvix/render/font_preview.h"
#include "orvix/render/image_format.h"
#include "orvix/render/image_package.h"
#include "orvix/render/rtf_renderer.h"
#include "platform/file_io.h"
#include "platform/picture.h"
#include "platform/resources.h"
#include "platform/text_encoding.h"

namespace orvix {

namespace {

// No item picture is larger than a board picture can be.
constexpr int kMaxSide = 32767;
// Glyph files are small pictures; anything larger is damaged or hostile.
constexpr int kMaxGlyphSide = 512;
// Equals 1048576 bytes. The size on disk is compared with it before the file is decoded, so an
// oversized file is never loaded.
constexpr uintmax_t kMaxGlyphFileBytes = 1u << 20;
// A movie frame never needs more than this.
constexpr uint64_t kMaxMoviePixels = uint64_t(8) << 20;

// Stored paths are CP949 with backslashes. The replacement runs on the UTF-8 form, where a
// backslash byte can only be a real backslash and never part of a longer character.
std::string LocalPath(const std::string& stored) {
    std::string path = Cp949ToUtf8(stored);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Returns the part after the last dot with only A to Z lowered, so "A.B.KIF" gives "kif". A name
// without a dot, or ending in one, gives an empty string.
std::string LowerExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return "";
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

// Exchanges the lowest byte with the third one, keeps green and clears the top byte: 0x112233
// becomes 0x332211. Applying it twice restores the lower 24 bits.
uint32_t SwapRedBlue(uint32_t v) { return (v & 0xFF00) | (v & 0xFF) << 16 | (v >> 16 & 0xFF); }

// Creates the picture and paints it in one colour. Sizes of zero or less and sides above kMaxSide
// are refused before anything is created, so callers may pass computed or configured sizes and
// only need to check the result.
bool FillPicture(Picture& p, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    if (!p.Create(uint32_t(width), uint32_t(height))) return false;
    for (uint32_t y = 0; y < p.Height(); ++y) {
        uint8_t* row = p.RowFromTop(y);
        for (uint32_t x = 0; x < p.Width(); ++x) {
            // Pixels are stored blue, green, red; each routine here that writes pixels directly
            // keeps this order.
            row[3 * x] = b;
            row[3 * x + 1] = g;
            row[3 * x + 2] = r;
        }
    }
    return true;
}

// Uses localtime_r, which fills the caller's own structure, so concurrent calls do not share the
// static buffer that localtime would use.
std::tm LocalTm(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Local midnight of a yymmdd date (20yy).
std::time_t MidnightOf(uint32_t yymmdd) {
    // For 240315 the fields become tm_year 124, tm_mon 2 and tm_mday 15, that is 15 March 2024.
    std::tm tm{};
    tm.tm_year = 100 + int(yymmdd / 10000 % 100);
    tm.tm_mon = int(yymmdd / 100 % 100) - 1;
    tm.tm_mday = int(yymmdd % 100);
    // A negative value lets mktime work out whether daylight saving applies on that date; a fixed
    // 0 would shift midnight by an hour in summer where it does.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Calendar day number of a local date (days since 1970-01-01 by the civil
// calendar), independent of daylight saving.
int64_t DayNumber(int year, int month, int day) {
    // Years are counted from March so that the leap day falls at the end of the year; January and
    // February therefore belong to the year before.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    // Day within the March-based year, where 1 March is 0. For 2024-03-01 the era is 5, yoe 24,
    // doy 0 and doe 8766, so the result is 5 * 146097 + 8766 - 719468 = 19783.
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Results are cut at 127 bytes. The arguments go through C varargs unchecked, so each one must
// match its conversion in the format, and strings must be passed as char pointers.
std::string Format(const char* fmt, auto... args) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// Literals here are UTF-8, while glyph lookup and character splitting work on CP949 bytes, so
// Korean text and format strings pass through this first.
std::string Cp(const char* utf8) { return Utf8ToCp949(utf8); }

// A floating value printed and cut at the decimal point.
std::string WholeText(double v) {
    // Cutting the text drops the fraction instead of rounding it: 1234.9 prints as "1234.900000"
    // and yields "1234".
    std::string s = Format("%lf", v);
    const size_t dot = s.find('.');
    if (dot != std::string::npos) s.resize(dot);
    if (s.empty() || s == "-") s = "0";
    return s;
}

std::string RateText(double v) {
    // Pads to at least four characters, so 7.5 gives " 7.5" with a leading space. The space stays
    // in the text and counts towards a counter's width.
    std::string s = Format("%4.1lf", v);
    if (s.empty()) s = "0.0";
    return s;
}

// Takes a yymmdd number and puts "20" in front: 240315 gives "20240315", or the year, month and
// day form with Korean unit characters, already in CP949.
std::string DateText(uint32_t yymmdd, bool korean) {
    const int yy = int(yymmdd / 10000 % 100), mm = int(yymmdd / 100 % 100), dd = int(yymmdd % 100);
    return korean ? Format(Cp("20%02d년%02d월%02d일").c_str(), yy, mm, dd) : Format("20%02d%02d%02d", yy, mm, dd);
}

// Assembles the value byte by byte, so the pointer needs no alignment and the host byte order does
// not matter. The result is signed; callers that need offsets or sizes cast it back to uint32_t.
int32_t ReadLe32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }
uint16_t ReadLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Whole hours from 00:00 of the reference date to now.
int64_t HoursSince(uint32_t yymmdd, std::time_t now) {
    // A date that mktime cannot represent counts as no time passed, so counters then show their
    // stored value without any gain.
    const std::time_t start = MidnightOf(yymmdd);
    if (start == std::time_t(-1)) return 0;
    // floor rounds towards the past: 23 hours 59 minutes gives 23, and half an hour before the
    // start gives -1 rather than 0.
    return int64_t(std::floor(double(now - start) / 3600.0));
}

// ---- digit glyphs -----------------------------------------------------------

struct GlyphSize {
    // Subfolder below the font directory, with its trailing slash, so a file name can be appended
    // directly.
    std::string folder;
    // Nominal glyph height in pixels. Counters use it as picture height and to estimate text
    // width; the real glyph sizes come from the bitmap files.
    int height;
    bool bold;
};

// Odd selectors are the bold variants of the size below them. 0 and any value above 7 give the
// plain 16 pixel set, so a bad selector still draws.
GlyphSize CounterGlyphSize(uint8_t selector) {
    switch (selector) {
    case 1: return {"bold/16x16/", 16, true};
    case 2: return {"32x32/", 32, false};
    case 3: return {"bold/32x32/", 32, true};
    case 4: return {"48x48/", 48, false};
    case 5: return {"bold/48x48/", 48, true};
    case 6: return {"64x64/", 64, false};
    case 7: return {"bold/64x64/", 64, true};
    default: return {"16x16/", 16, false};
    }
}

// Leaves a folder that is already bold as it is, so the prefix is never doubled.
std::string BoldFolder(const std::string& folder) {
    return folder.rfind("bold/", 0) == 0 ? folder : "bold/" + folder;
}

// The characters of a CP949 text: single bytes and lead + trail pairs.
std::vector<std::string> SplitCp949(const std::string& text) {
    std::vector<std::string> chars;
    for (size_t i = 0; i < text.size();) {
        const auto c = uint8_t(text[i]);
        // A lead byte that is the last byte of the text has no partner and is taken as a single
        // character, so splitting always moves on and loses no byte.
        const size_t n = (c >= 0x81 && c != 0xFF && i + 1 < text.size()) ? 2 : 1;
        chars.push_back(text.substr(i, n));
        i += n;
    }
    return chars;
}

// A glyph: its lit pixels. Missing, damaged or huge files give an empty one.
struct Glyph {
    int width = 0, height = 0;
    // One byte per pixel, row by row without padding; anything other than 0 is lit.
    std::vector<uint8_t> lit;
    bool Valid() const { return width > 0 && height > 0; }
};

// Fills the glyph only after all checks have passed. On failure it stays untouched, which lets
// LoadGlyph try one file name after another with the same object.
bool LoadGlyphFile(const std::string& path, Glyph& glyph) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size == 0 || size > kMaxGlyphFileBytes) return false;
    Picture p;
    if (!p.Load(path)) return false;
    if (p.Width() == 0 || p.Height() == 0 || p.Width() > uint32_t(kMaxGlyphSide) || p.Height() > uint32_t(kMaxGlyphSide))
        return false;
    glyph.width = int(p.Width());
    glyph.height = int(p.Height());
    glyph.lit.assign(size_t(glyph.width) * size_t(glyph.height), 0);
    // In pictures of up to 8 bits a pixel is lit when its palette index is not 0, whatever colour
    // that index has. In deeper ones it is lit when its colour is not black.
    const bool indexed = p.BitsPerPixel() <= 8;
    for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x)
            glyph.lit[size_t(y) * size_t(glyph.width) + size_t(x)] =
                indexed ? p.IndexRow(uint32_t(y))[x] != 0 : p.GetPixel(uint32_t(x), uint32_t(y)) != 0;
    return true;
}

// The glyph of one character in a folder: "%x.bmp" for a single byte, the
// character's own name for a double-byte one (its CP949 bytes first, then
// its UTF-8 form).
Glyph LoadGlyph(const std::string& folder, const std::string& ch) {
    Glyph glyph;
    if (ch.size() == 1) {
        // The name is the byte value in lower-case hex without padding: the digit 0 loads "30.bmp"
        // and a colon loads "3a.bmp".
        LoadGlyphFile(folder + Format("%x", unsigned(uint8_t(ch[0]))) + ".bmp", glyph);
        return glyph;
    }
    // The two degree signs have files named by a letter. When that file is missing or unusable the
    // search goes on with the general names below.
    static const std::string celsius = Cp("℃"), fahrenheit = Cp("℉");
    if (ch == celsius && LoadGlyphFile(folder + "C.bmp", glyph)) return glyph;
    if (ch == fahrenheit && LoadGlyphFile(folder + "F.bmp", glyph)) return glyph;
    if (LoadGlyphFile(folder + ch + ".bmp", glyph)) return glyph;
    LoadGlyphFile(folder + Cp949ToUtf8(ch) + ".bmp", glyph);
    return glyph;
}

// Lights the glyph's pixels at (x, y) in the picture, clipped to it.
void DrawGlyph(Picture& p, const Glyph& g, int x, int y, uint32_t colorRef) {
    // The colour holds red in the lowest byte, then green, then blue, the reverse of the order in
    // which the bytes are stored in a pixel.
    const uint8_t r = uint8_t(colorRef), gr = uint8_t(colorRef >> 8), b = uint8_t(colorRef >> 16);
    for (int gy = 0; gy < g.height; ++gy) {
        const int ty = y + gy;
        if (ty < 0 || ty >= int(p.Height())) continue;
        uint8_t* row = p.RowFromTop(uint32_t(ty));
        for (int gx = 0; gx < g.width; ++gx) {
            const int tx = x + gx;
            if (tx < 0 || tx >= int(p.Width())) continue;
            // Unlit pixels are skipped, not painted, so the background shows through and
            // overlapping glyphs do not erase each other.
            if (!g.lit[size_t(gy) * size_t(g.width) + size_t(gx)]) continue;
            row[3 * tx] = b;
            row[3 * tx + 1] = gr;
            row[3 * tx + 2] = r;
        }
    }
}

// Only the low three bits select the colour, so 9 gives the same one as 1.
uint32_t NamedColour(uint8_t index) { return kNamedColors[index & 7].colorRef; }

// Counters: right-aligned, bottoms on the picture's bottom.
void DrawCounterText(Picture& p, const std::string& folder, const std::string& text, uint32_t colorRef) {
    // Drawn from the last character to the first. Each glyph's real width moves the right edge, so
    // sets with uneven widths still join up.
    const auto chars = SplitCp949(text);
    int right = int(p.Width());
    for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
        const Glyph g = LoadGlyph(folder, *it);
        // A character without a usable glyph takes no room: its neighbours close up and the rest
        // of the text is still drawn.
        if (!g.Valid()) continue;
        int x = right - g.width;
        // A glyph that would begin left of the picture is drawn from column 0 instead.
        // RenderExternalInfo handles the same case differently and stops there.
        if (x < 0) x = 0;
        DrawGlyph(p, g, x, int(p.Height()) - g.height, colorRef);
        right = x;
    }
}

// ---- item pictures ------------------------------------------------------------

bool RenderImage(const ScenarioItem& item, Picture& picture, bool& jitter) {
    if (item.images.empty()) return false;
    const ImageFileEntry& entry = item.images.front();
    const std::string path = LocalPath(entry.path);
    // The type is judged by the entry's name, while the data are read from its path. A "kif" file
    // is a packed container that must be read whole and inflated before its BMP can be decoded;
    // other files go straight to Picture::Load.
    if (LowerExtension(entry.name) == "kif") {
        std::vector<uint8_t> packed, bmp;
        if (!ReadWholeFile(path, packed, kMaxPictureFileBytes)) return false;
        if (InflateContainer(packed, bmp) != CONTAINER_OK) return false;
        if (!picture.DecodeBmp(bmp)) return false;
        // Set only once the picture is decoded, so a failed container never reports jitter.
        jitter = true;
        return true;
    }
    return picture.Load(path);
}

LogFont CharLineFont(const ImageFileEntry& first) {
    LogFont font;
    // For character lines the first entry's path field holds the font's face name, not a file, so
    // only the encoding is converted and backslashes are left alone.
    font.lfFaceName = Cp949ToUtf8(first.path);
    font.lfHeight = -PointsToPixels(first.attribute);
    font.lfWeight = 400;
    // Compared with the fixed Korean style names the entries store,
    // whatever the interface language.
    const CharLineStyle style = CharLineStyleFromName(first.name);
    if (style.bold) font.lfWeight = 700;
    font.lfItalic = style.italic ? 1 : 0;
    return font;
}

bool RenderCharLine(const ScenarioItem& item, Picture& picture) {
    if (item.images.empty()) return false;
    std::string text;
    for (const ImageFileEntry& e : item.images) {
        // Each entry carries one character. A code above 128 is written high byte first, so 0xB0A1
        // adds the CP949 pair B0 A1, while 0x41 adds the single byte 41.
        if (e.code > 128) text.push_back(char(e.code >> 8));
        text.push_back(char(e.code & 0xFF));
    }
    const ImageFileEntry& first = item.images.front();
    const LogFont font = CharLineFont(first);
    CFontPreview preview;
    // The entries keep red in the third byte, while the preview is given colours with red in the
    // lowest one, as NamedColour supplies them.
    preview.m_clrText = SwapRedBlue(first.value);
    preview.m_clrBack = SwapRedBlue(first.value2);
    TextPixels px;
    if (!preview.RenderText(font, text, px)) return false;
    if (!picture.Create(uint32_t(px.width), uint32_t(px.height))) return false;
    // Copied row by row because the two buffers may pad their rows differently. The row order is
    // the same in both, so no flip is needed.
    for (int y = 0; y < px.height; ++y)
        std::memcpy(picture.Bits() + picture.Stride() * size_t(y), px.bits.data() + size_t(px.rowBytes) * size_t(y),
                    size_t(px.width) * 3);
    return true;
}

bool RenderBuiltin(const ScenarioItem& item, const ItemRenderEnvironment& env, Picture& picture, bool& jitter) {
    if (!item.images.empty() && env.imagePackages) {
        const ImageFileEntry& entry = item.images.front();
        // The lookup compares paths byte by byte, so directory plus name must give exactly the
        // string the package was added with.
        const int package = env.imagePackages->FindPackageByPath(env.imagePackageDir + entry.name);
        // The image number is tested against the package's own count before decoding. A failure at
        // any of these steps leads to the black fallback below.
        if (package >= 0 && entry.code < env.imagePackages->GetPackageHeader(package).imageCount &&
            env.imagePackages->DecodeImage(package, entry.code, picture, 0)) {
            jitter = true;
            return true;
        }
    }
    // A missing package or image is not an error: the region is filled with black and counts as
    // made, with jitter left unset. It fails only when the region size itself is unusable.
    return FillPicture(picture, env.regionWidth, env.regionHeight, 0, 0, 0);
}

bool RenderText(const ScenarioItem& item, const ItemRenderEnvironment& env, Picture& picture) {
    const ItemTextBlock& t = item.textBlock;
    CRtfRenderer rtf;
    // Source, limits, spacing, tab stops and colours are all set before Render, which lays out the
    // text with them and whose results are read afterwards.
    rtf.Load(t.source);
    rtf.SetMinWidth(t.minWidth);
    rtf.SetMinHeight(t.minHeight);
    rtf.SetTopOffset(t.topOffset);
    rtf.SetLineSpacing(t.lineSpacing);
    rtf.SetCharWidthPercent(t.charWidthPercent);
    // Copies only as many tab stops as both lists hold; the renderer's remaining ones keep their
    // defaults.
    for (size_t i = 0; i < rtf.m_tabStops.size() && i < env.tabPositions.size(); ++i)
        rtf.m_tabStops[i] = env.tabPositions[i];
    rtf.SetBackColor(t.backColor);
    rtf.SetShadowColor(t.shadowColor);
    rtf.SetSmoothingMode(t.smoothing);
    if (rtf.Render() != 0 || rtf.m_nWidth <= 0 || rtf.m_nHeight <= 0) return false;
    Picture back;
    // A background that is absent or cannot be loaded does not fail the item; the text is then
    // drawn on its own further down.
    if (t.hasBackImage && !item.images.empty() && back.Load(LocalPath(item.images.front().path))) {
        // The picture covers both parts: a 100 x 40 background with 120 x 32 text gives 120 x 40.
        // Both are aligned to the top left corner.
        const uint32_t w = std::max<uint32_t>(back.Width(), uint32_t(rtf.m_nWidth));
        const uint32_t h = std::max<uint32_t>(back.Height(), uint32_t(rtf.m_nHeight));
        if (w > uint32_t(kMaxSide) || h > uint32_t(kMaxSide) || !picture.Create(w, h)) return false;
        for (uint32_t y = 0; y < back.Height(); ++y)
            std::memcpy(picture.RowFromTop(y), back.RowFromTop(y), size_t(back.Width()) * 3);
        for (int y = 0; y < rtf.m_nHeight; ++y) {
            // The text bitmap is stored bottom row first, so row y from the top sits at height - 1
            // - y.
            const uint8_t* src = rtf.m_pBits.data() + size_t(rtf.m_nHeight - 1 - y) * size_t(rtf.m_nRowBytes);
            uint8_t* dst = picture.RowFromTop(uint32_t(y));
            // Black text pixels count as transparent and leave the background visible, so text
            // that is itself pure black does not appear over an image.
            for (int x = 0; x < rtf.m_nWidth; ++x)
                if (src[3 * x] | src[3 * x + 1] | src[3 * x + 2]) std::memcpy(dst + 3 * x, src + 3 * x, 3);
        }
        return true;
    }
    if (!picture.Create(uint32_t(rtf.m_nWidth), uint32_t(rtf.m_nHeight))) return false;
    // Both buffers are bottom-up here, so rows are copied in stored order, unlike in the
    // background case above.
    for (int y = 0; y < rtf.m_nHeight; ++y)
        std::memcpy(picture.Bits() + picture.Stride() * size_t(y), rtf.m_pBits.data() + size_t(rtf.m_nRowBytes) * size_t(y),
                    size_t(rtf.m_nWidth) * 3);
    return true;
}

// The file is loaded anew for each frame asked for. An index outside the file's frames fails and
// leaves the item's effect unchanged.
bool RenderAnimation(ScenarioItem& item, int frameIndex, Picture& picture) {
    if (item.images.empty()) return false;
    Picture gif;
    if (!gif.Load(LocalPath(item.images.front().path))) return false;
    const size_t count = gif.FrameCount();
    if (frameIndex < 0 || size_t(frameIndex) >= count) return false;
    const Picture& frame = gif.Frame(size_t(frameIndex));
    if (!picture.Create(frame.Width(), frame.Height())) return false;
    std::memcpy(picture.Bits(), frame.Bits(), std::min(picture.BitsSize(), frame.BitsSize()));
    // The first frame's delay stands for the whole animation, in whole hundredths of a second and
    // at most 255 of them: 125 ms becomes 120 ms, and anything from 2550 ms up becomes 2550 ms.
    const uint32_t hundredths = std::min<uint32_t>(gif.FrameDelayMs(0) / 10, 255);
    item.effect.settings.number = EFFECT_ANIMATED_PICTURE;
    item.effect.settings.frames = uint16_t(std::min<size_t>(count, 0xFFFF));
    item.effect.settings.delay = uint16_t(hundredths * 10);
    return true;
}

// Movies: a 32-byte head, a frame table of u32 file offsets, frames of a
// 16-byte head and 5-6-5 pixels. Every offset and size is checked against
// the file; a frame that does not check out ends the pass.
bool RenderMovie(ScenarioItem& item, int frameIndex, Picture& picture, bool& fileOk) {
    // A pipe or device named as the movie is refused at once, never waited on.
    FileReader file(LocalPath(item.tail.moviePath));
    // Each failure in this function also clears fileOk, because RenderItemPicture passes that flag
    // on to its caller apart from the made result.
    if (!file.IsOpen()) {
        fileOk = false;
        return false;
    }
    uint8_t head[32];
    if (!file.ReadAt(0, head, sizeof head)) {
        fileOk = false;
        return false;
    }
    const uint32_t width = uint32_t(ReadLe32(head + 8)), height = uint32_t(ReadLe32(head + 12));
    const uint32_t table = uint32_t(ReadLe32(head + 16)), count = uint32_t(ReadLe32(head + 20));
    const uint32_t delay = uint32_t(ReadLe32(head + 24));
    // The product is formed in 64 bits and limited to 8388608 pixels, so two sides that are each
    // allowed can still be refused together: 4096 x 2048 passes, 4096 x 2049 does not.
    if (width == 0 || height == 0 || width > uint32_t(kMaxSide) || height > uint32_t(kMaxSide) ||
        uint64_t(width) * height > kMaxMoviePixels || frameIndex < 0 || uint32_t(frameIndex) >= count) {
        fileOk = false;
        return false;
    }
    uint8_t entry[4];
    uint8_t frameHead[16];
    // The position in the table is computed in 64 bits, so a large table offset plus a large index
    // cannot wrap round to a valid place. The entry read first gives the offset for the second
    // read.
    if (!file.ReadAt(uint64_t(table) + uint64_t(frameIndex) * 4, entry, 4) ||
        !file.ReadAt(uint32_t(ReadLe32(entry)), frameHead, sizeof frameHead)) {
        fileOk = false;
        return false;
    }
    const uint32_t frameOffset = uint32_t(ReadLe32(entry));
    const int fw = ReadLe16(frameHead + 6), fh = ReadLe16(frameHead + 8);
    const uint32_t bytes = uint32_t(ReadLe32(frameHead + 12));
    // The stored size must be exactly two bytes per pixel. The pixel loop indexes by width and
    // height alone, so a smaller buffer would be read past its end.
    if (fw <= 0 || fh <= 0 || uint64_t(bytes) != uint64_t(fw) * uint64_t(fh) * 2) {
        fileOk = false;
        return false;
    }
    std::vector<uint8_t> pixels(bytes);
    if (!file.ReadAt(uint64_t(frameOffset) + 16, pixels.data(), bytes)) {
        fileOk = false;
        return false;
    }
    if (!FillPicture(picture, int(width), int(height), 0, 0, 0)) {
        fileOk = false;
        return false;
    }
    // Centred; a frame larger than the movie keeps its part inside.
    const int ox = (int(width) - fw) / 2, oy = (int(height) - fh) / 2;
    // With a movie 100 wide, a frame 60 wide starts at column 20. One 120 wide starts at -10, so
    // its columns 10 to 109 are shown.
    for (int y = 0; y < fh; ++y) {
        const int ty = oy + y;
        if (ty < 0 || ty >= int(height)) continue;
        uint8_t* row = picture.RowFromTop(uint32_t(ty));
        for (int x = 0; x < fw; ++x) {
            const int tx = ox + x;
            if (tx < 0 || tx >= int(width)) continue;
            const uint16_t v = ReadLe16(&pixels[(size_t(y) * size_t(fw) + size_t(x)) * 2]);
            // The 5-bit and 6-bit parts are scaled by 8 and 4, so the brightest pixel becomes 248,
            // 252, 248 rather than full white.
            row[3 * tx + 2] = uint8_t((v >> 11 & 0x1F) * 8);
            row[3 * tx + 1] = uint8_t((v >> 5 & 0x3F) * 4);
            row[3 * tx] = uint8_t((v & 0x1F) * 8);
        }
    }
    item.effect.settings.number = EFFECT_REPEATED_ITEM;
    // The 32-bit frame count is split over two 16-bit fields: 70000 is stored as 4464 here and 1
    // in reserved.
    item.effect.settings.frames = uint16_t(count & 0xFFFF);
    item.effect.reserved = uint16_t(count >> 16);
    item.effect.settings.delay = uint16_t(std::min<uint32_t>(delay, 0xFFFF));
    return true;
}

// Gives fixed example values as UTF-8 text, not measurements. Formats 6 and 7 share their text
// with 2 and 5 and differ only in the bold percent sign that RenderExternalInfo draws.
const char* ExternalSample(uint8_t displayFormat) {
    switch (displayFormat) {
    case 1: return "77.0℉";
    case 2:
    case 6: return "80.0%";
    case 3: return "25℃";
    case 4: return "77℉";
    case 5:
    case 7: return "80%";
    default: return "25.0℃";
    }
}

bool RenderExternalInfo(const ScenarioItem& item, const ItemRenderEnvironment& env, Picture& picture) {
    const ExternalInfoBlock& b = item.externalInfo;
    if (!FillPicture(picture, env.regionWidth, env.regionHeight, 0, 0, 0)) return false;
    static const char* kFolders[] = {"16x16/", "32x32/", "48x48/", "64x64/"};
    // The low seven bits choose the size and the top bit asks for bold: 0x82 gives "bold/48x48/".
    // Sizes above 3 fall back to 16x16.
    const int sizeIndex = b.sizeStyle & 0x7F;
    std::string folder = sizeIndex <= 3 ? kFolders[sizeIndex] : "16x16/";
    if (b.sizeStyle & 0x80) folder = "bold/" + folder;
    const uint32_t colorRef = uint32_t(b.color.red) | uint32_t(b.color.green) << 8 | uint32_t(b.color.blue) << 16;
    const auto chars = SplitCp949(Cp(ExternalSample(b.displayFormat)));
    int right = int(picture.Width());
    for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
        const bool boldPercent = (b.displayFormat == 6 || b.displayFormat == 7) && *it == "%";
        const Glyph g = LoadGlyph(env.fontDir + (boldPercent ? BoldFolder(folder) : folder), *it);
        if (!g.Valid()) continue;
        const int x = right - g.width;
        // Stops at the first glyph that no longer fits, so the left part of the text is dropped
        // instead of being drawn over.
        if (x < 0) break;
        // Glyphs are centred vertically. One taller than the region gets a negative top, and
        // DrawGlyph clips it.
        DrawGlyph(picture, g, x, (env.regionHeight - g.height) / 2, colorRef);
        right = x;
    }
    return true;
}

// A clock supplied by the environment replaces the system time, so a simulated time reaches all
// counters.
WallTime Now(const ItemRenderEnvironment& env) { return env.clock ? env.clock() : SystemWallTime(); }

bool RenderCounter(const ScenarioItem& item, const ItemRenderEnvironment& env, Picture& picture) {
    const std::time_t now = Now(env).seconds;
    uint8_t selector = 0, colour = 0;
    std::string text;
    int64_t width = 0;
    const int regionW = std::max(env.regionWidth, 0);
    if (item.type == ITEM_NO_ACCIDENT) {
        selector = item.noAccident.sizeIndex;
        colour = item.noAccident.colorIndex;
        text = NoAccidentValueText(item.noAccident, env.boardValues, now);
        // Separators go in before the length is taken below, so the text size already includes the
        // commas.
        const int commas = InsertThousandsSeparators(text, int8_t(item.noAccident.displayItem), item.noAccident.numberFormat);
        const GlyphSize gs = CounterGlyphSize(selector);
        const int64_t l = int64_t(text.size());
        // Plain glyphs count half the height per byte and bold ones the full height, plus half a
        // height per comma. "1,234" has 5 bytes and 1 comma: 48 pixels in plain 16, 88 in bold 16.
        width = gs.bold ? (commas + 2 * l) * gs.height / 2 : (commas + l) * gs.height / 2;
        // At least as wide as the region, so the right-aligned number ends at the region's right
        // edge. D-day counters are not widened this way.
        width = std::max<int64_t>(width, regionW);
    } else if (item.type == ITEM_DDAY) {
        selector = item.dday.sizeIndex;
        colour = item.dday.colorIndex;
        text = DDayValueText(item.dday, now);
        const GlyphSize gs = CounterGlyphSize(selector);
        const int64_t l = int64_t(text.size());
        width = gs.bold ? l * gs.height : l * gs.height / 2;
        // Day formats 2 and 3 end in a Korean character of two bytes, which the bold rule counts
        // twice. Bold 16 with "D-5" and that character has 5 bytes: 80 - 16 = 64, four characters
        // of 16.
        if (gs.bold && item.dday.displayFormat >= 2) width -= gs.height;
    } else {
        selector = item.department.setting1;
        colour = item.department.setting2;
        text = DepartmentValueText(item.department, env.boardValues, now);
        // Names can hold characters for which no glyph file need exist. The range test is needed
        // because an invalid department yields the text "Null", which goes the glyph way.
        if (item.department.column == 0 && item.department.department < SimulationBoardValues::kDepartmentCount) {
            // The name is drawn with a system font, centred.
            const int64_t w = std::max<int64_t>(int64_t(text.size()) * 8, regionW);
            if (!FillPicture(picture, int(std::min<int64_t>(w, kMaxSide)), 16, 0, 0, 0)) return false;
            LogFont font;
            font.lfFaceName = "굴림";
            font.lfHeight = -PointsToPixels(12);
            font.lfWeight = 400;
            CFontPreview preview;
            preview.m_clrText = NamedColour(colour);
            preview.m_clrBack = 0;
            const TextExtent e = CFontPreview::MeasureText(font, text);
            const int x = std::max(0, (int(picture.Width()) - e.width) / 2);
            const int y = std::max(0, (16 - e.height) / 2);
            preview.DrawTextInto(font, text, picture.Bits(), x, y, e.width, e.height, int(picture.Width()), 16);
            return true;
        }
        const GlyphSize gs = CounterGlyphSize(selector);
        const int64_t l = int64_t(text.size());
        width = std::max<int64_t>(gs.bold ? l * gs.height : l * gs.height / 2, regionW);
    }
    const GlyphSize gs = CounterGlyphSize(selector);
    if (width <= 0) return false;
    // The width is cut to kMaxSide first, because FillPicture refuses anything wider instead of
    // shortening it.
    if (!FillPicture(picture, int(std::min<int64_t>(width, kMaxSide)), gs.height, 0, 0, 0)) return false;
    DrawCounterText(picture, env.fontDir + gs.folder, text, NamedColour(colour));
    return true;
}

// Packs a 24-bit picture into a single-frame board picture by the packer
// the board data use (Mono included, one bit a dot), so the simulated board
// lights what the board will. An unknown code gives a zeroed block of the
// right size.
void PackPicture(const Picture& picture, uint16_t format, BoardImage& out) {
    out = BoardImage{};
    // The casts lose nothing: RenderItemPicture lets no side above 32767 through, and
    // RenderClockPicture limits its pictures likewise, even after doubling the width.
    const uint16_t w = uint16_t(picture.Width()), h = uint16_t(picture.Height());
    // A known format whose packing fails also ends in the zeroed block below, so the caller gets a
    // complete header and matching pixel data in either case.
    if (IsKnownImageFormat(format) && MakeBoardImage(format, picture.Bits(), w, h, picture.Stride(), true, out))
        return;
    out.header.kind = 1;
    out.header.format = format;
    out.header.timing = 1;
    out.header.width = w;
    out.header.height = h;
    out.header.bytesPerRow = uint16_t(ImageFormatBytesPerRow(format, w));
    out.header.dataSize = uint32_t(out.header.bytesPerRow) * h;
    out.pixels.assign(out.header.dataSize, 0);
}

}  // namespace

WallTime SystemWallTime() {
    // Seconds and milliseconds come from one reading of the clock. Two readings could straddle a
    // second and give a pair that is off by nearly one second.
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return WallTime{std::time_t(ms / 1000), int(ms % 1000)};
}

// Changes the text in place and returns how many commas were added, which RenderCounter needs for
// the width. Only kinds 0 and 1 are grouped; dates and rates pass through unchanged.
uint8_t InsertThousandsSeparators(std::string& text, int8_t kind, uint8_t numberFormat) {
    if (kind != 0 && kind != 1) return 0;
    // The low two bits select groups of three or four digits: "1234567" becomes "1,234,567" with 2
    // commas for 1, and "123,4567" with 1 comma for 2.
    const int group = (numberFormat & 3) == 1 ? 3 : (numberFormat & 3) == 2 ? 4 : 0;
    if (group == 0) return 0;
    // The digits at the end of the text are grouped.
    size_t start = text.size();
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
    std::string digits = text.substr(start), out;
    uint8_t commas = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        // Groups are counted from the right. The test for i > 0 keeps "123456" from starting with
        // a comma, since its full length is itself a multiple of three.
        if (i > 0 && (digits.size() - i) % size_t(group) == 0) {
            out.push_back(',');
            ++commas;
        }
        out.push_back(digits[i]);
    }
    text = text.substr(0, start) + out;
    return commas;
}

std::string NoAccidentValueText(const NoAccidentBlock& block, const SimulationBoardValues& v, std::time_t now) {
    const std::tm today = LocalTm(now);
    // In this mode the finished values are read from the external block and nothing is projected
    // with the clock. The item numbers mean different fields here than below: 3 is a number and 4
    // and 5 are dates.
    if (v.appType == 4 && v.appMode != 0) {
        const uint8_t* e = v.externalBlock.data();
        switch (block.displayItem) {
        case 0: return Format("%d", ReadLe32(e));
        case 1: return Format("%d", ReadLe32(e + 4));
        case 2: {
            const unsigned rate = ReadLe16(e + 16);
            // The rate is in hundredths of a percent, and its last digit is cut, not rounded: 9955
            // gives "99.5" and 705 gives " 7.0". From 10000 on it reads "100".
            if (rate > 9999) return "100";
            return Format("%2d.%d", int(rate / 100), int(rate % 100 / 10));
        }
        case 3: return Format("%d", ReadLe32(e + 20));
        case 4: {
            const int32_t d = ReadLe32(e + 8);
            return Format("%04d%02d%02d", d / 10000, d / 100 % 100, d % 100);
        }
        case 5: {
            const int32_t d = ReadLe32(e + 12);
            return Format("%04d%02d%02d", d / 10000, d / 100 % 100, d % 100);
        }
        default: return "Null";
        }
    }
    const auto& n = v.noAccident;
    // Large totals are held in two parts, the second counting whole billions: parts 5 and 2 make
    // 2000000005. Doubles hold such values exactly over a wide range.
    const double target = double(uint32_t(n[1])) * 1e9 + double(uint32_t(n[0]));
    const double achieved = double(uint32_t(n[3])) * 1e9 + double(uint32_t(n[2]));
    const double increment = double(n[4]);
    const bool hoursShown = n[8] != 0;
    const int64_t hours = HoursSince(uint32_t(n[9]), now);
    const int64_t days = hours / 24;
    // The increment is per day and its rest is spread over the hours: 30 hours at 240 a day give
    // 240 + 6 * 10 = 300. A reference date in the future makes the hours negative and lowers the
    // value.
    const double hourGain = double(days) * increment + double(hours % 24) * (increment / 24.0);
    switch (block.displayItem) {
    case 0: return WholeText(hoursShown ? target : target / 24.0);
    case 1: {
        const double value = achieved + hourGain;
        // Totals are kept in hours, so a display in days divides by 24 and WholeText drops the
        // part of a day.
        return WholeText(hoursShown ? value : value / 24.0);
    }
    case 2: {
        // Shown in days, the rate grows only with completed days: 30 hours at 240 a day add 240,
        // not 300.
        const double gain = hoursShown ? hourGain : double(days) * increment;
        // The lower bound of 1 keeps a target of zero from causing a division by zero.
        return RateText(100.0 * (achieved + gain) / std::max(target, 1.0));
    }
    case 3: return DateText(uint32_t(n[6]), block.numberFormat == 1);
    case 4: return DateText(uint32_t(n[7]), block.numberFormat == 1);
    case 5:
        return block.numberFormat == 1
                   ? Format(Cp("%04d년%02d월%02d일").c_str(), today.tm_year + 1900, today.tm_mon + 1, today.tm_mday)
                   : Format("%04d%02d%02d", today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
    default: return "Null";
    }
}

// Draws a given text with the counters' own glyph code, but at a width the caller chooses. The
// text must be CP949, and a size index outside 0 to 7 uses size 0.
bool DrawDigitSample(const std::string& fontDir, int sizeIndex, const std::string& cp949Text, int width,
                     uint32_t colorRef, Picture& out) {
    const GlyphSize gs = CounterGlyphSize(uint8_t(sizeIndex >= 0 && sizeIndex < 8 ? sizeIndex : 0));
    if (!FillPicture(out, width, gs.height, 0, 0, 0)) return false;
    DrawCounterText(out, fontDir + gs.folder, cp949Text, colorRef);
    return true;
}

std::string DDayValueText(const DDayBlock& block, std::time_t now) {
    // Calendar days between today's and the target's local dates, so the
    // count is the same all day long, midnight included.
    const std::tm today = LocalTm(now);
    const uint32_t d = block.targetDate;
    const int64_t target = DayNumber(2000 + int(d / 10000 % 100), int(d / 100 % 100), int(d % 100));
    const int64_t diff = target - DayNumber(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
    // Once the target date has passed, the count stays at 0 instead of going negative.
    const int64_t count = diff < 0 ? 0 : diff;
    // With the lowest flag bit set, the last day is shown as a countdown to the start of the
    // target date. At 18:30 the day before, 19800 seconds are left, giving "05:30:00"; from
    // midnight on it stays at "00:00:00".
    if ((block.flags & 1) && count <= 1) {
        const int64_t left = int64_t(MidnightOf(d)) - int64_t(now);
        if (left <= 0) return "00:00:00";
        return Format("%02d:%02d:%02d", int(left / 3600), int(left / 60 % 60), int(left % 60));
    }
    switch (block.displayFormat) {
    case 1: return Format("D-%d", int(count));
    case 2: return Format(Cp("%d일").c_str(), int(count));
    case 3: return Format(Cp("D-%d일").c_str(), int(count));
    default: return Format("%d", int(count));
    }
}

std::string DepartmentValueText(const DepartmentBlock& block, const SimulationBoardValues& v, std::time_t now) {
    // Must come before the record is fetched, since the department number comes from the item and
    // indexes the array directly.
    if (block.department >= SimulationBoardValues::kDepartmentCount) return "Null";
    const uint8_t* rec = v.departments[block.department].data();
    // The numbers follow the 32 name bytes as little-endian 32-bit values and are read at fixed
    // offsets up to byte 59.
    const int32_t target = ReadLe32(rec + 32), achieved = ReadLe32(rec + 36), increment = ReadLe32(rec + 40);
    const uint32_t expected = uint32_t(ReadLe32(rec + 44)), start = uint32_t(ReadLe32(rec + 48));
    const int32_t unit = ReadLe32(rec + 52);
    const int64_t hours = HoursSince(uint32_t(ReadLe32(rec + 56)), now);
    const int64_t days = hours / 24;
    // Same projection as in NoAccidentValueText: full days times the daily increment plus a share
    // for the hours begun.
    const double hourValue = double(achieved) + double(days) * increment + double(hours % 24) * (increment / 24.0);
    switch (block.column) {
    case 0: {
        // At most the record's 32 name bytes, up to the first zero.
        const uint8_t* end = std::find(rec, rec + 32, uint8_t(0));
        // The bytes are returned as stored, without conversion. A name that fills all 32 bytes has
        // no terminating zero, so the length comes from the search.
        return std::string(reinterpret_cast<const char*>(rec), size_t(end - rec));
    }
    case 1: return WholeText(unit == 0 ? double(target / 24) : double(target));
    case 2:
        // With unit 0 only completed days add to the value before it is turned into days. The rate
        // in column 3 uses the hourly value in either case.
        return WholeText(unit != 0 ? hourValue : (double(achieved) + double(days) * increment) / 24.0);
    case 3: return RateText(100.0 * hourValue / std::max(double(target), 1.0));
    case 4: return DateText(expected, true);
    case 5: return DateText(start, true);
    default: return "Null";
    }
}

ItemRenderResult RenderItemPicture(ScenarioItem& item, int frameIndex, const ItemRenderEnvironment& env,
                                   Picture& picture) {
    ItemRenderResult result;
    // The old content goes first, so a type without a renderer ends with an empty picture and not
    // the previous one.
    picture.Clear();
    bool made = false;
    switch (item.type) {
    case ITEM_IMAGE: made = RenderImage(item, picture, result.jitter); break;
    case ITEM_CHAR_LINE: made = RenderCharLine(item, picture); break;
    case ITEM_BUILTIN_IMAGE: made = RenderBuiltin(item, env, picture, result.jitter); break;
    case ITEM_COLOR:
        made = FillPicture(picture, env.regionWidth, env.regionHeight, item.color.red, item.color.green, item.color.blue);
        break;
    case ITEM_TEXT:
    case ITEM_RTF: made = RenderText(item, env, picture); break;
    case ITEM_ANIMATION: made = RenderAnimation(item, frameIndex, picture); break;
    case ITEM_MOVIE: made = RenderMovie(item, frameIndex, picture, result.fileOk); break;
    case ITEM_EXTERNAL_INFO: made = RenderExternalInfo(item, env, picture); break;
    case ITEM_NO_ACCIDENT:
    case ITEM_DDAY:
    case ITEM_DEPT_NO_ACCIDENT: made = RenderCounter(item, env, picture); break;
    default: break;
    }
    // Pictures loaded from files have not met the size limit in their own renderers, so it is
    // applied here to all types before anyone packs them.
    if (made && (!picture.IsValid() || picture.Width() > uint32_t(kMaxSide) || picture.Height() > uint32_t(kMaxSide)))
        made = false;
    if (!made) {
        picture.Clear();
        // A failed picture never reports jitter. fileOk is kept, so the caller can tell a bad
        // movie file from other failures.
        result.jitter = false;
    }
    result.made = made;
    return result;
}

ItemRenderResult RenderItem(ScenarioItem& item, uint16_t format, int frameIndex, const ItemRenderEnvironment& env,
                            BoardImage& out) {
    Picture picture;
    ItemRenderResult result = RenderItemPicture(item, frameIndex, env, picture);
    // On failure out is left as it was, so callers must check made before they use it.
    if (!result.made) return result;
    PackPicture(picture, format, out);
    // The frame count was written by RenderAnimation just before, so this test has to follow the
    // rendering. An animation of a single frame is marked as an ordinary picture.
    if (item.type == ITEM_ANIMATION && item.effect.settings.frames > 1) out.header.kind = 256;
    else if (item.type == ITEM_BUILTIN_IMAGE) out.header.kind = 3;
    else out.header.kind = 1;
    return result;
}

// ---- clocks -------------------------------------------------------------------

std::string ClockText(uint8_t f, const std::tm& t, int tenths, bool blinkOn) {
    static const char* kWeekdays[] = {"일", "월", "화", "수", "목", "금", "토"};
    static const char* kMonths[] = {"Jan.", "Feb.", "Mar.", "Apr.", "May", "June",
                                    "July", "Aug.", "Sept.", "Oct.", "Nov.", "Dec."};
    const int hour = t.tm_hour, minute = t.tm_min, second = t.tm_sec;
    // Hour 0 becomes 12 and 13 becomes 1, while 12 stays 12; AM or PM is decided by the 24-hour
    // value.
    const int hour12 = hour > 12 ? hour - 12 : hour == 0 ? 12 : hour;
    const int month = t.tm_mon + 1, day = t.tm_mday, year = t.tm_year + 1900;
    const char* ampm = hour < 12 ? "AM" : "PM";
    // The blinking colon is replaced by a space, not removed, so the text keeps its number of
    // characters. Formats 1, 21 and the default use it; the others always show their colon.
    const char c = blinkOn ? ':' : ' ';
    // The clamps here and on the month protect the name tables from a time structure with fields
    // out of range.
    const char* weekday = kWeekdays[std::clamp(t.tm_wday, 0, 6)];
    switch (f) {
    case 1: return Format("%02d%c%02d", hour, c, minute);
    case 2: return Format("%02d:%02d:%02d", hour, minute, second);
    case 3: return Format("%2d:%02d:%02d%s", hour12, minute, second, ampm);
    case 4: return Format("%2d시%02d분", hour12, minute);
    case 5: return Format("%02d시%02d분", hour, minute);
    case 6: return Format("%2d월%02d일", month, day);
    case 7: return Format("%2d월 %02d일", month, day);
    case 8: return Format("%2d시 %02d분", hour12, minute);
    case 9: return Format("%02d시 %02d분", hour, minute);
    case 10: return Format("%04d/%02d/%02d", year, month, day);
    case 11: return Format("%02d/%02d/%04d", month, day, year);
    case 12: return Format("%2d/%02d/%04d", month, day, year);
    case 13: return Format("%04d%02d%02d", year, month, day);
    case 14: return Format("%04d년%2d월%2d일", year, month, day);
    case 15: return Format("%04d년 %2d월 %2d일", year, month, day);
    case 16: return Format("%02d시%02d분%02d초", hour, minute, second);
    case 17: return Format("%02d시 %02d분 %02d초", hour, minute, second);
    case 18: return Format("%2d%02d", hour12, minute);
    case 19: return Format("%02d%02d", hour, minute);
    case 20: return Format("%02d-%02d-%04d", day, month, year);
    case 21: return Format("%2d%c%02d", hour12, c, minute);
    case 22: return Format("%s", weekday);
    case 23: return Format("%s요일", weekday);
    case 24: return Format("%04d.%02d.%02d", year, month, day);
    case 25: return Format("%s%d,%d", kMonths[std::clamp(t.tm_mon, 0, 11)], day, year);
    case 26: return Format("%04d. %02d. %02d", year, month, day);
    case 27: return Format("%2d月 %02d日", month, day);
    case 28: return Format("[%s]", weekday);
    case 29: return Format("%s%2d시%2d분", hour < 12 ? "오전" : "오후", hour12, minute);
    case 30: return Format("%02d-%02d-%02d", day, month, year % 100);
    case 31: return Format("%2d:%02d:%02d.%d", hour12, minute, second, tenths);
    case 32: return Format("%2d:%02d:%02d.%d", hour, minute, second, tenths);
    default: return Format("%2d%c%02d%s", hour12, c, minute, ampm);
    }
}

bool RenderClockPicture(uint16_t style, const std::tm& local, int tenths, bool blinkOn, Picture& picture) {
    picture.Clear();
    // The low four bits give the size in steps of 11 points: 0 is 11 points, 3 is 44.
    const int points = 11 * ((style & 0x0F) + 1);
    // Each of these bits switches one of red, green and blue off. Without them the text is white;
    // 0x10 alone leaves green and blue, and all three give black on black.
    const uint32_t colour = ((style & 0x10) ? 0 : 0xFFu) | ((style & 0x20) ? 0 : 0xFF00u) | ((style & 0x40) ? 0 : 0xFF0000u);
    std::string text = ClockText(uint8_t(style >> 8), local, tenths, blinkOn);
    std::string suffix;
    // The AM or PM ending is cut off to be drawn separately at half the point size. Both are plain
    // ASCII, so the suffix needs no conversion to CP949.
    if (text.size() >= 2 && (text.ends_with("AM") || text.ends_with("PM"))) {
        suffix = text.substr(text.size() - 2);
        text.resize(text.size() - 2);
    }
    // The resource is read once, on first use, and the face is kept for the rest of the run.
    static const std::string face = [] {
        const std::string s = LoadResString(61526);
        return s.empty() ? std::string("굴림") : s;
    }();
    LogFont font;
    font.lfFaceName = face;
    font.lfHeight = -PointsToPixels(points);
    font.lfWeight = 400;
    LogFont small = font;
    small.lfHeight = -PointsToPixels(points / 2);
    const std::string mainBytes = Utf8ToCp949(text);
    const TextExtent mainExtent = CFontPreview::MeasureText(font, mainBytes);
    const TextExtent suffixExtent = suffix.empty() ? TextExtent{} : CFontPreview::MeasureText(small, suffix);
    const int width = mainExtent.width + suffixExtent.width, height = mainExtent.height;
    // The width may be at most 16383, so that doubling it below still stays within kMaxSide.
    if (width <= 0 || height <= 0 || width > kMaxSide / 2 || height > kMaxSide) return false;
    if (!picture.Create(uint32_t(width), uint32_t(height))) return false;
    CFontPreview preview;
    preview.m_clrText = colour;
    preview.m_clrBack = 0;
    preview.DrawTextInto(font, mainBytes, picture.Bits(), 0, 0, mainExtent.width, mainExtent.height, width, height);
    if (!suffix.empty()) {
        // AM sits at the top of the line and PM at the bottom, both directly to the right of the
        // time.
        const int y = suffix == "AM" ? 0 : height - suffixExtent.height;
        preview.DrawTextInto(small, suffix, picture.Bits(), mainExtent.width, y, suffixExtent.width,
                             suffixExtent.height, width, height);
    }
    if (style & 0x80) {
        Picture wide;
        if (!wide.Create(uint32_t(width) * 2, uint32_t(height))) return false;
        for (uint32_t y = 0; y < uint32_t(height); ++y) {
            const uint8_t* src = picture.RowFromTop(y);
            uint8_t* dst = wide.RowFromTop(y);
            // Doubles the width by writing each source pixel twice: target columns 0 and 1 take
            // source column 0, columns 2 and 3 take column 1.
            for (uint32_t x = 0; x < wide.Width(); ++x) std::memcpy(dst + 3 * x, src + 3 * (x / 2), 3);
        }
        picture = std::move(wide);
    }
    return true;
}

bool RenderClock(EffectContext& context, uint16_t format, const WallClock& clock, BoardImage& rendered) {
    // The time is read once, so the displayed seconds, the tenths and the blinking all belong to
    // the same moment.
    const WallTime now = clock ? clock() : SystemWallTime();
    const std::tm local = LocalTm(now.seconds);
    const int tenths = std::clamp(now.milliseconds / 100, 0, 9);
    EffectWork& w = context.work;
    const bool endless = context.clockSeconds == 999;
    bool blinkOn = true;
    if (context.settings.frames != 0 || endless)
        blinkOn = endless ? tenths < 5 : (w.frameIndex % 10) < 5;
    Picture picture;
    const bool made = RenderClockPicture(context.clockStyle, local, tenths, blinkOn, picture);
    // Set even when drawing failed, so an endless clock's frame index never grows.
    if (endless) w.frameIndex = 1;
    if (!made) return false;
    PackPicture(picture, format, rendered);
    // Fills context.source from the packed picture. The copy below reads that buffer, so it must
    // come after this step.
    if (!ConvertBoardImage(context.source, rendered)) return false;
    PixelBuffer& frame = context.regionFrame;
    const PixelBuffer& src = context.source;
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0) return false;
    // Clears the whole frame, so the border round a smaller clock is dark and nothing of the
    // previous time remains.
    std::memset(frame.pixels.get(), 0, frame.size);
    if (!src.pixels || src.width <= 0 || src.height <= 0) return true;
    const int b = std::max(1, frame.rowBytes / std::max(frame.width, 1));
    const int sb = std::max(1, src.rowBytes / std::max(src.width, 1));
    // Rows are copied as raw bytes, which works only when both buffers use the same number of
    // bytes per pixel. Otherwise the frame stays blank and the call still succeeds.
    if (b != sb) return true;
    const int rows = std::min(frame.height, src.height), cols = std::min(frame.width, src.width);
    // A smaller clock is centred: 96 columns in a frame of 128 start at column 16. A larger one
    // starts at 0 and loses its right and lower parts.
    const int dx = frame.width > src.width ? (frame.width - src.width) / 2 : 0;
    const int dy = frame.height > src.height ? (frame.height - src.height) / 2 : 0;
    for (int i = 0; i < rows; ++i)
        std::memcpy(frame.pixels.get() + size_t(dy + i) * size_t(frame.rowBytes) + size_t(dx) * size_t(b),
                    src.pixels.get() + size_t(i) * size_t(src.rowBytes), size_t(cols) * size_t(b));
    return true;
}

}  // namespace orvix
