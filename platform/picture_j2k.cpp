// JPEG 2000 (JP2 files and bare J2K code streams) through OpenJPEG, read
// from memory or from a file held open, with per-codec message handlers.
#include "platform/picture_codecs.h"

#include "platform/content_digest.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <lcms2.h>
#include <openjpeg.h>

namespace orvix::picture_codecs {

namespace {

// Where the library reads the picture's bytes: held in memory, or (`data`
// null) read at their offsets from a file held open, the compile's, whose
// bytes are not held while it decodes. Either way no further than the
// `size` bytes the walk went over.
// Where the file is read, it is read a block at a time, and each block
// must match the digest the walk took of it before any of its bytes go to
// the library: a file written over meanwhile (and perhaps put back after)
// can neither make the library allocate past what the walk weighed nor
// give a picture of other bytes.
constexpr uint64_t kWalkedBlockBytes = 64 << 10;

struct J2kBytes {
    const uint8_t* data;
    int fd;
    uint64_t size;
    // Where the file is read, its bytes up to the codestream's first
    // tile-part (a JP2 file's boxes before it and the main header) are
    // given as the walk saw them instead: the library sets up its state
    // for every tile from the main header before that can be checked.
    std::span<const uint8_t> head;
    // The digest of each block of kWalkedBlockBytes as the walk saw it.
    std::span<const Sha256Digest> blocks;
};

struct J2kSource {
    J2kBytes bytes;
    uint64_t pos;
    char message[160];
    // The block read last, checked, and its number.
    std::vector<uint8_t> block = {};
    uint64_t blockNumber = UINT64_MAX;
    // A block no longer holds what the walk saw.
    bool changed = false;
};

// The block of the file that holds `s->pos`, read and held to its digest.
bool HoldWalkedBlock(J2kSource* s) {
    const uint64_t number = s->pos / kWalkedBlockBytes;
    if (number == s->blockNumber) return true;
    const uint64_t start = number * kWalkedBlockBytes;
    s->block.resize(size_t(std::min(kWalkedBlockBytes, s->bytes.size - start)));
    const int64_t got = ReadFileAt(s->bytes.fd, start, s->block);
    if (number >= s->bytes.blocks.size() || got != int64_t(s->block.size()) ||
        Sha256Of(s->block) != s->bytes.blocks[number]) {
        s->changed = true;
        s->blockNumber = UINT64_MAX;
        return false;
    }
    s->blockNumber = number;
    return true;
}

OPJ_SIZE_T ReadFn(void* buf, OPJ_SIZE_T n, void* user) {
    auto* s = static_cast<J2kSource*>(user);
    if (s->pos >= s->bytes.size) return static_cast<OPJ_SIZE_T>(-1);
    uint64_t take = std::min<uint64_t>(n, s->bytes.size - s->pos);
    if (s->bytes.data) {
        std::memcpy(buf, s->bytes.data + s->pos, take);
    } else if (s->pos < s->bytes.head.size()) {
        take = std::min<uint64_t>(take, s->bytes.head.size() - s->pos);
        std::memcpy(buf, s->bytes.head.data() + s->pos, take);
    } else {
        if (s->changed || !HoldWalkedBlock(s)) return static_cast<OPJ_SIZE_T>(-1);
        const uint64_t inBlock = s->pos - s->blockNumber * kWalkedBlockBytes;
        take = std::min<uint64_t>(take, s->block.size() - inBlock);
        std::memcpy(buf, s->block.data() + inBlock, take);
    }
    s->pos += take;
    return static_cast<OPJ_SIZE_T>(take);
}
OPJ_OFF_T SkipFn(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<J2kSource*>(user);
    if (n < 0) {
        const uint64_t back = std::min<uint64_t>(static_cast<uint64_t>(-n), s->pos);
        s->pos -= back;
        return -static_cast<OPJ_OFF_T>(back);
    }
    const uint64_t fwd = std::min<uint64_t>(static_cast<uint64_t>(n), s->bytes.size - s->pos);
    s->pos += fwd;
    return static_cast<OPJ_OFF_T>(fwd);
}
OPJ_BOOL SeekFn(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<J2kSource*>(user);
    if (n < 0 || static_cast<uint64_t>(n) > s->bytes.size) return OPJ_FALSE;
    s->pos = static_cast<uint64_t>(n);
    return OPJ_TRUE;
}
void ErrorCb(const char* msg, void* user) {
    auto* s = static_cast<J2kSource*>(user);
    if (!s->message[0]) std::snprintf(s->message, sizeof s->message, "%s", msg);
}
void QuietCb(const char*, void*) {}

// One component's samples along picture row y, one for each picture
// column, as the file holds them; the picture's top left corner is at
// (left, top) on the grid, and `image` holds all the picture or a band of
// its rows. A component subsampled by dx starts at the first multiple of
// dx at or after the picture's origin (the library keeps that start as its
// x0 and y0), so a column's sample is the one whose span of the whole grid
// holds it; at the picture's edges the nearest sample stands in.
void ComponentRow(const opj_image_comp_t& c, uint64_t left, uint64_t top, uint32_t y, uint32_t width, int32_t* out) {
    const int64_t dx = c.dx ? c.dx : 1, dy = c.dy ? c.dy : 1;
    const int64_t row = std::clamp<int64_t>((int64_t(top) + y) / dy - int64_t(c.y0), 0, int64_t(c.h) - 1);
    const int32_t* src = c.data + size_t(row) * c.w;
    const int64_t shift = int64_t(left) - int64_t(c.x0) * dx;  // grid columns before the first sample
    if (dx == 1 && shift == 0) {
        const uint32_t n = std::min(width, c.w);
        std::memcpy(out, src, sizeof(int32_t) * n);
        std::fill(out + n, out + width, src[c.w - 1]);
        return;
    }
    for (uint32_t x = 0; x < width; ++x)
        out[x] = src[std::clamp<int64_t>((int64_t(x) + shift) / dx, 0, int64_t(c.w) - 1)];
}

// Samples of `prec` bits (0 .. 2^prec - 1) as 8-bit levels.
uint8_t Level8(int64_t v, uint32_t prec) {
    if (prec > 8) v >>= (prec - 8);
    else if (prec < 8) v = v * 255 / ((int64_t(1) << prec) - 1);
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

// What the components stand for, as a JPEG 2000 viewer shows them: the
// colour space the file names (a JP2 file's colour box, "colr"), or,
// where it names none, a luma and two smaller chroma components taken for
// sYCC; then a profile it embeds (an ICC profile, or CIELab with its
// ranges), applied through lcms2. The conversions and their roundings are
// those the format's reference decoder makes, so a picture shows the
// colours it shows; what that decoder leaves as it stands (a colour space
// whose components it cannot pair up, a profile of another kind) is shown
// as its components.
enum class Colours { Plain, Sycc, Esycc, Cmyk };
enum class Profile { None, Rgb, Gray, Lab };

bool SameShape(const opj_image_t& image, uint32_t n, bool depthToo) {
    if (image.numcomps < n) return false;
    const opj_image_comp_t& a = image.comps[0];
    for (uint32_t i = 1; i < n; ++i) {
        const opj_image_comp_t& b = image.comps[i];
        if (a.dx != b.dx || a.dy != b.dy) return false;
        if (depthToo && (a.prec != b.prec || a.sgnd != b.sgnd)) return false;
    }
    return true;
}

Colours ChooseColours(const opj_image_t& image) {
    const opj_image_comp_t* c = image.comps;
    // The conversions work on samples of up to 16 bits.
    for (uint32_t i = 0; i < std::min(image.numcomps, 4u); ++i)
        if (c[i].prec > 16 || !c[i].data) return Colours::Plain;
    OPJ_COLOR_SPACE space = image.color_space;
    if (space != OPJ_CLRSPC_SYCC && image.numcomps == 3 && c[0].dx == c[0].dy && c[1].dx != 1)
        space = OPJ_CLRSPC_SYCC;
    if (image.numcomps < 3) return Colours::Plain;
    switch (space) {
    case OPJ_CLRSPC_SYCC: {
        // Chroma at full size, halved across (4:2:2) or both ways (4:2:0).
        const bool pair = c[1].dx == c[2].dx && c[1].dy == c[2].dy && c[0].dx == 1 && c[0].dy == 1;
        const bool known = (c[1].dx == 1 && c[1].dy == 1) || (c[1].dx == 2 && (c[1].dy == 1 || c[1].dy == 2));
        return pair && known ? Colours::Sycc : Colours::Plain;
    }
    case OPJ_CLRSPC_EYCC: return SameShape(image, 3, false) ? Colours::Esycc : Colours::Plain;
    case OPJ_CLRSPC_CMYK: return SameShape(image, 4, false) ? Colours::Cmyk : Colours::Plain;
    default: return Colours::Plain;
    }
}

// The rows of the three shown channels on their way to the picture, each
// with the depth of its values.
struct ChannelRows {
    std::vector<int32_t> v[4];
    uint32_t prec[3] = {8, 8, 8};
};

int32_t Clamped(int64_t v, int32_t top) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, top)); }

void SyccToRgb(ChannelRows& rows, uint32_t width, uint32_t prec) {
    const int32_t half = int32_t(1) << (prec - 1), top = (int32_t(1) << prec) - 1;
    for (uint32_t x = 0; x < width; ++x) {
        const int32_t y = rows.v[0][x], cb = rows.v[1][x] - half, cr = rows.v[2][x] - half;
        rows.v[0][x] = Clamped(y + static_cast<int64_t>(1.402 * cr), top);
        rows.v[1][x] = Clamped(y - static_cast<int64_t>(0.344 * cb + 0.714 * cr), top);
        rows.v[2][x] = Clamped(y + static_cast<int64_t>(1.772 * cb), top);
    }
}

void EsyccToRgb(ChannelRows& rows, uint32_t width, const opj_image_t& image) {
    const uint32_t prec = image.comps[0].prec;
    const int32_t half = int32_t(1) << (prec - 1), top = (int32_t(1) << prec) - 1;
    const int32_t cbShift = image.comps[1].sgnd ? 0 : half, crShift = image.comps[2].sgnd ? 0 : half;
    for (uint32_t x = 0; x < width; ++x) {
        const float y = float(rows.v[0][x]), cb = float(rows.v[1][x] - cbShift), cr = float(rows.v[2][x] - crShift);
        rows.v[0][x] = Clamped(static_cast<int64_t>(y - 0.0000368f * cb + 1.40199f * cr + 0.5f), top);
        rows.v[1][x] = Clamped(static_cast<int64_t>(1.0003f * y - 0.344125f * cb - 0.7141128f * cr + 0.5f), top);
        rows.v[2][x] = Clamped(static_cast<int64_t>(0.999823f * y + 1.77204f * cb - 0.000008f * cr + 0.5f), top);
    }
}

// CMYK of any depth as ink: 0 is none.
void CmykToRgb(ChannelRows& rows, uint32_t width, const opj_image_t& image) {
    float scale[4];
    for (int i = 0; i < 4; ++i) scale[i] = 1.0f / float((int64_t(1) << image.comps[i].prec) - 1);
    for (uint32_t x = 0; x < width; ++x) {
        const float k = 1.0f - float(rows.v[3][x]) * scale[3];
        for (int i = 0; i < 3; ++i)
            rows.v[i][x] = Clamped(static_cast<int64_t>(255.0f * (1.0f - float(rows.v[i][x]) * scale[i]) * k), 255);
    }
    rows.prec[0] = rows.prec[1] = rows.prec[2] = 8;
}

// A profile's transform into sRGB, made once a picture.
class ProfileTransform {
public:
    ProfileTransform() = default;
    ProfileTransform(const ProfileTransform&) = delete;
    ProfileTransform& operator=(const ProfileTransform&) = delete;
    ~ProfileTransform() {
        if (m_transform) cmsDeleteTransform(m_transform);
    }

    // The picture's profile, where it is one that is applied to what it
    // shows (`shown` channels whose values `rows` describes).
    void Choose(const opj_image_t& image, Colours colours, uint32_t shown, const ChannelRows& rows) {
        if (!image.icc_profile_buf) return;
        if (image.icc_profile_len == 0) {
            // CIELab: the library hands its enumerated space, then "DEF"
            // or the ranges and offsets of L, a and b.
            const auto* lab = reinterpret_cast<const uint32_t*>(image.icc_profile_buf);
            if (lab[0] != 14 || image.numcomps != 3 || !SameShape(image, 3, false)) return;
            cmsHPROFILE in = cmsCreateLab4Profile(nullptr), out = cmsCreate_sRGBProfile();
            if (in && out) m_transform = cmsCreateTransform(in, TYPE_Lab_DBL, out, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
            if (in) cmsCloseProfile(in);
            if (out) cmsCloseProfile(out);
            if (!m_transform) return;
            m_profile = Profile::Lab;
            double range[3], offset[3];
            if (lab[1] == 0x44454600) {  // "DEF": the default ranges
                range[0] = 100, range[1] = 170, range[2] = 200;
                offset[0] = 0;
                offset[1] = std::pow(2.0, rows.prec[1] - 1.0);
                offset[2] = std::pow(2.0, rows.prec[2] - 2.0) + std::pow(2.0, rows.prec[2] - 3.0);
            } else {
                for (int i = 0; i < 3; ++i) range[i] = lab[2 + 2 * i], offset[i] = lab[3 + 2 * i];
            }
            for (int i = 0; i < 3; ++i) {
                const double top = std::pow(2.0, double(rows.prec[i])) - 1;
                m_labMin[i] = -(range[i] * offset[i]) / top;
                m_labStep[i] = range[i] / top;
            }
            return;
        }
        cmsHPROFILE in = cmsOpenProfileFromMem(image.icc_profile_buf, image.icc_profile_len);
        if (!in) return;
        const cmsColorSpaceSignature space = cmsGetColorSpace(in);
        const uint32_t intent = cmsGetHeaderRenderingIntent(in);
        // The channels at 8 bits, or at 16 where they have more.
        m_wide = std::max({rows.prec[0], shown == 3 ? rows.prec[1] : 0u, shown == 3 ? rows.prec[2] : 0u}) > 8;
        cmsUInt32Number inType = 0;
        if (space == cmsSigRgbData && shown == 3 &&
            (colours != Colours::Plain || SameShape(image, std::min(image.numcomps, 4u), true))) {
            inType = m_wide ? TYPE_RGB_16 : TYPE_RGB_8;
            m_profile = Profile::Rgb;
        } else if (space == cmsSigGrayData && shown == 1) {
            inType = m_wide ? TYPE_GRAY_16 : TYPE_GRAY_8;
            m_profile = Profile::Gray;
        }
        if (inType) {
            cmsHPROFILE out = cmsCreate_sRGBProfile();
            if (out) m_transform = cmsCreateTransform(in, inType, out, m_wide ? TYPE_RGB_16 : TYPE_RGB_8, intent, 0);
            if (out) cmsCloseProfile(out);
        }
        cmsCloseProfile(in);
        if (!m_transform) m_profile = Profile::None;
    }

    // Whether it makes a colour picture of a grey one.
    bool MakesColour() const { return m_profile == Profile::Gray; }

    void Apply(ChannelRows& rows, uint32_t width, uint32_t shown) {
        if (m_profile == Profile::None) return;
        m_out.resize(size_t(width) * 3);
        if (m_profile == Profile::Lab) {
            m_lab.resize(width);
            for (uint32_t x = 0; x < width; ++x) {
                m_lab[x].L = m_labMin[0] + rows.v[0][x] * m_labStep[0];
                m_lab[x].a = m_labMin[1] + rows.v[1][x] * m_labStep[1];
                m_lab[x].b = m_labMin[2] + rows.v[2][x] * m_labStep[2];
            }
            cmsDoTransform(m_transform, m_lab.data(), m_out.data(), width);
            Unpack(rows, width, 16);
            return;
        }
        // At 16 bits each value stands on the whole range.
        const uint32_t channels = shown;
        m_in.resize(size_t(width) * channels);
        m_in8.resize(size_t(width) * channels);
        for (uint32_t i = 0; i < channels; ++i) {
            const uint32_t prec = rows.prec[i];
            const int64_t top = (int64_t(1) << prec) - 1;
            for (uint32_t x = 0; x < width; ++x) {
                const int64_t v = rows.v[i][x];
                if (m_wide) m_in[size_t(x) * channels + i] = static_cast<uint16_t>(std::clamp<int64_t>(v * 65535 / top, 0, 65535));
                else m_in8[size_t(x) * channels + i] = Level8(v, prec);
            }
        }
        if (m_wide) {
            cmsDoTransform(m_transform, m_in.data(), m_out.data(), width);
        } else {
            m_out8.resize(size_t(width) * 3);
            cmsDoTransform(m_transform, m_in8.data(), m_out8.data(), width);
            std::copy(m_out8.begin(), m_out8.end(), m_out.begin());
        }
        Unpack(rows, width, m_wide ? 16 : 8);
    }

private:
    void Unpack(ChannelRows& rows, uint32_t width, uint32_t prec) {
        for (uint32_t i = 0; i < 3; ++i) {
            rows.v[i].resize(width);
            for (uint32_t x = 0; x < width; ++x) rows.v[i][x] = m_out[size_t(x) * 3 + i];
            rows.prec[i] = prec;
        }
    }

    Profile m_profile = Profile::None;
    cmsHTRANSFORM m_transform = nullptr;
    bool m_wide = false;
    double m_labMin[3] = {}, m_labStep[3] = {};
    std::vector<cmsCIELab> m_lab;
    std::vector<uint16_t> m_in, m_out;
    std::vector<uint8_t> m_in8, m_out8;
};

// The picture's rows made of its decoded components, a row at a time, from
// the whole decoded image or from bands of its rows decoded in turn. What
// the components stand for is chosen from the first image it is given; the
// channels' depths carry on from row to row.
class RowMaker {
public:
    // False where the components cannot be shown.
    bool Begin(const opj_image_t& image, uint32_t width) {
        m_width = width;
        m_colours = ChooseColours(image);
        m_shown = image.numcomps >= 3 ? 3 : 1;
        m_read = m_colours == Colours::Cmyk ? 4 : m_shown;
        if (!Readable(image)) return false;
        for (uint32_t i = 0; i < m_read; ++i) m_rows.v[i].resize(width);
        for (uint32_t i = 0; i < m_shown; ++i)
            m_rows.prec[i] = m_colours == Colours::Plain ? image.comps[i].prec : image.comps[0].prec;
        if (m_colours == Colours::Cmyk) m_rows.prec[0] = m_rows.prec[1] = m_rows.prec[2] = 8;
        m_profile.Choose(image, m_colours, m_shown, m_rows);
        // The component a JP2 file names the opacity of the picture (its
        // channel definition box, "cdef"); colours premultiplied by it are
        // over black already.
        for (uint32_t i = m_shown; i < std::min(image.numcomps, 4u) && m_colours != Colours::Cmyk; ++i) {
            const opj_image_comp_t& c = image.comps[i];
            if (c.alpha == 1 && c.data && c.w && c.h && c.prec >= 1 && c.prec <= 31 && !c.sgnd) {
                m_opacity = static_cast<int>(i);
                break;
            }
        }
        m_opacityRow.resize(m_opacity >= 0 ? width : 0);
        m_alpha.resize(m_opacity >= 0 ? width : 0);
        return true;
    }

    // Whether `image` holds the components a row is made of.
    bool Readable(const opj_image_t& image) const {
        if (image.numcomps < m_read) return false;
        for (uint32_t i = 0; i < m_read; ++i) {
            const opj_image_comp_t& c = image.comps[i];
            if (!c.data || c.w == 0 || c.h == 0 || c.prec < 1 || c.prec > 31) return false;
        }
        return true;
    }

    // Picture row y (blue, green, red) from `image`, which holds it; the
    // picture's corner is at (left, top) on the grid.
    void Row(const opj_image_t& image, uint64_t left, uint64_t top, uint32_t y, uint8_t* row) {
        const uint32_t width = m_width;
        for (uint32_t i = 0; i < m_read; ++i) ComponentRow(image.comps[i], left, top, y, width, m_rows.v[i].data());
        if (m_opacity >= 0) {
            const opj_image_comp_t& opacity = image.comps[m_opacity];
            ComponentRow(opacity, left, top, y, width, m_opacityRow.data());
            for (uint32_t x = 0; x < width; ++x) m_alpha[x] = Level8(m_opacityRow[x], opacity.prec);
        }
        switch (m_colours) {
        case Colours::Sycc: SyccToRgb(m_rows, width, image.comps[0].prec); break;
        case Colours::Esycc: EsyccToRgb(m_rows, width, image); break;
        case Colours::Cmyk: CmykToRgb(m_rows, width, image); break;
        case Colours::Plain:
            for (uint32_t i = 0; i < m_shown; ++i) {
                if (!image.comps[i].sgnd) continue;
                const int32_t half = int32_t(int64_t(1) << (image.comps[i].prec - 1));
                for (uint32_t x = 0; x < width; ++x) m_rows.v[i][x] += half;
            }
            break;
        }
        m_profile.Apply(m_rows, width, m_shown);
        if (m_shown == 3 || m_profile.MakesColour()) {
            for (uint32_t x = 0; x < width; ++x) {
                row[3 * x + 2] = Level8(m_rows.v[0][x], m_rows.prec[0]);
                row[3 * x + 1] = Level8(m_rows.v[1][x], m_rows.prec[1]);
                row[3 * x] = Level8(m_rows.v[2][x], m_rows.prec[2]);
            }
        } else {
            for (uint32_t x = 0; x < width; ++x)
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = Level8(m_rows.v[0][x], m_rows.prec[0]);
        }
        if (m_opacity >= 0) RowOverBlack(row, m_alpha.data(), 1, width);
    }

private:
    uint32_t m_width = 0;
    Colours m_colours = Colours::Plain;
    uint32_t m_shown = 1, m_read = 1;
    ChannelRows m_rows;
    ProfileTransform m_profile;
    int m_opacity = -1;
    std::vector<int32_t> m_opacityRow;
    std::vector<uint8_t> m_alpha;
};

uint64_t ShrunkSide(uint64_t side, uint32_t reduce) {
    return reduce >= 63 ? (side ? 1 : 0) : (side + (uint64_t(1) << reduce) - 1) >> reduce;
}

// The picture and its tiles as the main header's first segment (SIZ) sets
// them, read before the library is given the file: it sets up state for
// every tile as it reads the header.
struct Grid {
    uint64_t x0 = 0, y0 = 0, width = 0, height = 0;
    uint64_t tileWidth = 0, tileHeight = 0, tiles = 0;
    uint64_t tileX0 = 0, tileY0 = 0, tileStepX = 1, tileStepY = 1, tilesAcross = 1;  // the tiles' grid
    uint32_t components = 0;
    // Ssiz, XRsiz and YRsiz of each component, kept for the decode after
    // the file's bytes are let go.
    std::vector<uint8_t> sampling;

    bool Read(std::span<const uint8_t> cs) {
        if (cs.size() < 4 + 38 || Be16(cs.data()) != 0xFF4F || Be16(cs.data() + 2) != 0xFF51) return false;
        const uint8_t* p = cs.data() + 6;  // Rsiz
        const uint64_t x1 = Be32(p + 2), y1 = Be32(p + 6), x0 = Be32(p + 10), y0 = Be32(p + 14);
        const uint64_t tw = Be32(p + 18), th = Be32(p + 22), tx0 = Be32(p + 26), ty0 = Be32(p + 30);
        components = Be16(p + 34);
        if (x1 <= x0 || y1 <= y0 || tw == 0 || th == 0 || tx0 > x0 || ty0 > y0) return false;
        this->x0 = x0;
        this->y0 = y0;
        width = x1 - x0;
        height = y1 - y0;
        tileWidth = std::min(tw, width);
        tileHeight = std::min(th, height);
        tiles = ((x1 - tx0 + tw - 1) / tw) * ((y1 - ty0 + th - 1) / th);
        tileX0 = tx0, tileY0 = ty0, tileStepX = tw, tileStepY = th;
        tilesAcross = (x1 - tx0 + tw - 1) / tw;
        if (6 + 36 + 3 * size_t(components) > cs.size()) return false;
        sampling.assign(cs.begin() + 6 + 36, cs.begin() + 6 + 36 + 3 * ptrdiff_t(components));
        return true;
    }

    // A component's sides on the reference grid divided by its subsampling
    // (its sides are at least these).
    uint64_t ComponentWidth(uint32_t c) const { return width / std::max<uint8_t>(sampling[3 * c + 1], 1); }
    uint64_t ComponentHeight(uint32_t c) const { return height / std::max<uint8_t>(sampling[3 * c + 2], 1); }

    // A component's subsampling, and the samples it holds across and down:
    // those on the grid's multiples of its subsampling.
    uint64_t Dx(uint32_t c) const { return std::max<uint8_t>(sampling[3 * c + 1], 1); }
    uint64_t Dy(uint32_t c) const { return std::max<uint8_t>(sampling[3 * c + 2], 1); }
    // The most bits a sample of any component has.
    uint32_t MostBits() const {
        uint32_t bits = 1;
        for (uint32_t c = 0; c < components; ++c) bits = std::max<uint32_t>(bits, (sampling[3 * c] & 0x7F) + 1u);
        return bits;
    }
    uint64_t ComponentSamplesAcross(uint32_t c) const {
        return (x0 + width + Dx(c) - 1) / Dx(c) - (x0 + Dx(c) - 1) / Dx(c);
    }
    uint64_t ComponentSamplesDown(uint32_t c) const {
        return (y0 + height + Dy(c) - 1) / Dy(c) - (y0 + Dy(c) - 1) / Dy(c);
    }

    // A tile's area on the reference grid: [x0, x1) x [y0, y1).
    void TileArea(uint64_t tile, uint64_t& ax0, uint64_t& ay0, uint64_t& ax1, uint64_t& ay1) const {
        const uint64_t p = tile % tilesAcross, q = tile / tilesAcross;
        ax0 = std::max(tileX0 + p * tileStepX, x0);
        ay0 = std::max(tileY0 + q * tileStepY, y0);
        ax1 = std::min(tileX0 + (p + 1) * tileStepX, x0 + width);
        ay1 = std::min(tileY0 + (q + 1) * tileStepY, y0 + height);
    }

    // Whether a tile holds a sample of any component: one that holds none
    // (a picture off the tiles' origin, its components subsampled, may
    // leave whole tiles without a sample) has nothing to code, and an
    // encoder may leave its tile-parts out.
    bool TileHasSamples(uint64_t tile) const {
        uint64_t ax0, ay0, ax1, ay1;
        TileArea(tile, ax0, ay0, ax1, ay1);
        for (uint32_t c = 0; c < components; ++c)
            if ((ax1 + Dx(c) - 1) / Dx(c) > (ax0 + Dx(c) - 1) / Dx(c) &&
                (ay1 + Dy(c) - 1) / Dy(c) > (ay0 + Dy(c) - 1) / Dy(c))
                return true;
        return false;
    }

    // Whether the library can be given an area of the picture: it takes
    // one in 31 bits.
    bool AreaFits() const { return x0 + width <= 0x7FFFFFFF && y0 + height <= 0x7FFFFFFF; }

    // What the library keeps for every tile from the header on: about
    // 4 KiB, and 2.5 KiB a component.
    uint64_t TileState() const { return tiles * (4096 + 2560 * uint64_t(components)); }
};

// The most costly coding style that the codestream's headers, the main one
// and every tile-part's, set for any component: the most resolutions and
// the smallest code-blocks, and at each resolution the smallest precincts
// (as exponents of 2) any of them states for it. The library sets up a
// record for every code-block and precinct of every tile, so a tile-part
// header of a few bytes could otherwise ask for millions. Beside it, the
// least costly style (the fewest layers and resolutions, the largest
// precincts) and the bytes that carry packets, for the packets a whole
// codestream must hold; and which tile-parts of which tiles are there,
// said and listed.
struct CodingStyle {
    static constexpr uint32_t kMostResolutions = 33;
    bool codFound = false;  // a codestream without a COD cannot be decoded
    uint32_t resolutions = 1;
    uint32_t blockW = 15, blockH = 15;
    // Precincts by how many times a resolution is halved from the full
    // size (0: the full size), as each style states them for its own
    // resolutions.
    uint8_t precinctW[kMostResolutions], precinctH[kMostResolutions];
    // And the largest any of them states for each.
    uint8_t largestPrecinctW[kMostResolutions] = {}, largestPrecinctH[kMostResolutions] = {};
    bool transform = false;  // a multiple-component transform
    bool passesEnded = false;  // some code-blocks end every coding pass
    uint32_t fewestLayers = 0xFFFF, fewestResolutions = kMostResolutions, largestPrecinct = 0;
    uint64_t packetBytes = 0;  // tile-part data, and packet headers kept in the headers

    // The tile-parts found of each tile and how many each tile says it
    // has (0: not said); whether one runs past the end of the data.
    std::vector<uint16_t> partsFound, partsSaid;
    // The tile-parts the main header lists for each tile (TLM), where it
    // lists them in a way that can be read: a tile whose tile-parts do not
    // say how many there are tells by them whether its last is missing.
    std::vector<uint32_t> partsListed;
    enum class List { None, Read, Unreadable } list = List::None;
    uint64_t listedInOrder = 0;  // entries that name no tile: one a tile, in order
    // The packets the tile-parts of each tile list the lengths of (PLT),
    // and whether one of its tile-parts lists none; whether a header
    // changes the progression (POC), after which the packets of a tile
    // are not counted.
    std::vector<uint64_t> packetsListed;
    std::vector<uint8_t> packetsUnlisted;
    bool progressionChanged = false;
    // The packet headers of every tile kept in the main header (PPM): the
    // library reads them in the tiles' order, so it cannot start at a
    // later tile.
    bool headersInMain = false;
    size_t mainHeaderEnd = 0;  // where the first tile-part starts
    uint64_t partPackets = 0;  // of the tile-part header being read
    bool partListsPackets = false;
    bool cutShort = false;
    bool ranOff = false;  // the last header read runs off the data

    CodingStyle() {
        std::fill(std::begin(precinctW), std::end(precinctW), uint8_t(15));
        std::fill(std::begin(precinctH), std::end(precinctH), uint8_t(15));
    }

    // SPcod or SPcoc: levels, code-block sizes, style, wavelet, precincts.
    bool Read(const uint8_t* p, size_t n, bool precincts) {
        if (n < 5 || p[0] > 32) return false;
        const uint32_t levels = p[0];
        resolutions = std::max(resolutions, levels + 1);
        fewestResolutions = std::min(fewestResolutions, levels + 1);
        blockW = std::min<uint32_t>(blockW, (p[1] & 0x0F) + 2);
        blockH = std::min<uint32_t>(blockH, (p[2] & 0x0F) + 2);
        // Coding passes ended on their own (each pass, or the bypassed
        // ones): the library keeps a segment record for every such pass of
        // every code-block.
        // Bypassed passes end on their own too, all but the first ten.
        passesEnded = passesEnded || (p[3] & 0x05) != 0;
        if (!precincts) {
            largestPrecinct = 15;
            std::fill(std::begin(largestPrecinctW), std::end(largestPrecinctW), uint8_t(15));
            std::fill(std::begin(largestPrecinctH), std::end(largestPrecinctH), uint8_t(15));
            return true;
        }
        if (n < 5 + levels + 1) return false;
        for (uint32_t r = 0; r <= levels; ++r) {
            const uint8_t w = p[5 + r] & 0x0F, h = p[5 + r] >> 4;
            precinctW[levels - r] = std::min(precinctW[levels - r], w);
            precinctH[levels - r] = std::min(precinctH[levels - r], h);
            largestPrecinctW[levels - r] = std::max(largestPrecinctW[levels - r], w);
            largestPrecinctH[levels - r] = std::max(largestPrecinctH[levels - r], h);
            largestPrecinct = std::max<uint32_t>({largestPrecinct, w, h});
        }
        return true;
    }

    // The header segments from `pos` up to the end marker `last` (SOT for
    // the main header, SOD for a tile-part's); false when they run off the
    // data or hold a coding style that cannot be read. A segment is taken
    // only when it is whole.
    bool ReadHeader(std::span<const uint8_t> cs, size_t& pos, uint16_t last, uint32_t components) {
        for (;;) {
            if (pos + 2 > cs.size()) {
                ranOff = true;
                return false;
            }
            const uint16_t marker = Be16(cs.data() + pos);
            if (marker == last) return true;
            if (marker >= 0xFF30 && marker <= 0xFF3F) {  // a marker alone, without a length
                pos += 2;
                continue;
            }
            if (pos + 4 > cs.size()) {
                ranOff = true;
                return false;
            }
            const size_t length = Be16(cs.data() + pos + 2);
            if (pos + 2 + length > cs.size()) ranOff = true;
            if (length < 2 || pos + 2 + length > cs.size()) return false;
            const uint8_t* body = cs.data() + pos + 4;
            const size_t n = length - 2;
            if (marker == 0xFF52) {  // COD
                if (n < 5 || !Read(body + 5, n - 5, body[0] & 1)) return false;
                transform = transform || body[4] != 0;
                codFound = true;
                fewestLayers = std::min<uint32_t>(fewestLayers, Be16(body + 2));
            } else if (marker == 0xFF53) {  // COC
                const size_t index = components < 257 ? 1 : 2;
                if (n < index + 1 || !Read(body + index + 1, n - index - 1, body[index] & 1)) return false;
            } else if (marker == 0xFF60 || marker == 0xFF61) {  // PPM, PPT: packet headers
                packetBytes += n;
                headersInMain = headersInMain || marker == 0xFF60;
            } else if (marker == 0xFF55 && last == 0xFF90) {  // TLM
                ReadPartList(body, n);
            } else if (marker == 0xFF58 && last == 0xFF93 && n >= 1) {  // PLT: Zplt, then lengths of 7 bits a byte
                partListsPackets = true;
                for (size_t i = 1; i < n; ++i) partPackets += (body[i] & 0x80) == 0;
            } else if (marker == 0xFF5F) {  // POC
                progressionChanged = true;
            }
            pos += 2 + length;
        }
    }

    // A TLM segment: Ztlm, Stlm, then for every tile-part its tile (in 0,
    // 1 or 2 bytes) and its length (2 or 4). One that cannot be read, or
    // names a tile the picture does not have, lists nothing: the walk goes
    // on without the list, as the library does.
    void ReadPartList(const uint8_t* body, size_t n) {
        if (list == List::Unreadable) return;
        const uint32_t tileBytes = n >= 2 ? (body[1] >> 4) & 3 : 3;
        const uint32_t entry = tileBytes + (n >= 2 && (body[1] & 0x40) ? 4 : 2);
        list = List::Unreadable;
        if (tileBytes == 3 || (n - 2) % entry != 0) return;
        for (size_t at = 2; at < n; at += entry) {
            const uint64_t tile = tileBytes == 0 ? listedInOrder++ : tileBytes == 1 ? body[at] : Be16(body + at);
            if (tile >= partsListed.size()) return;
            ++partsListed[tile];
        }
        list = List::Read;
    }

    // Walks the main header and every tile-part header of a codestream of
    // `tiles` tiles.
    bool ReadCodestream(std::span<const uint8_t> cs, uint32_t components, uint64_t tiles) {
        // A codestream numbers its tiles in 16 bits.
        if (tiles > 0xFFFF) return false;
        partsFound.assign(static_cast<size_t>(tiles), 0);
        partsSaid.assign(static_cast<size_t>(tiles), 0);
        partsListed.assign(static_cast<size_t>(tiles), 0);
        packetsListed.assign(static_cast<size_t>(tiles), 0);
        packetsUnlisted.assign(static_cast<size_t>(tiles), 0);
        size_t pos = 2;  // after SOC
        if (!ReadHeader(cs, pos, 0xFF90, components)) return false;
        mainHeaderEnd = pos;
        // Tile-parts: SOT (with the tile, the tile-part's length, its
        // number and the tile's count of them), header, SOD, data. A file
        // cut short ends the walk: the library cannot read further.
        while (pos + 12 <= cs.size() && Be16(cs.data() + pos) == 0xFF90 && Be16(cs.data() + pos + 2) == 10) {
            const uint32_t tile = Be16(cs.data() + pos + 4);
            const uint64_t length = Be32(cs.data() + pos + 6);
            const uint8_t count = cs[pos + 11];
            if (tile >= tiles) return false;
            size_t header = pos + 12;
            const bool toTheEnd = length == 0;  // the last, up to the end marker
            if (!toTheEnd && (length < 14 || length > cs.size() - pos)) {
                cutShort = true;
                break;
            }
            // A tile-part header that cannot be read: damaged, or cut
            // short where it runs off the data.
            partPackets = 0;
            partListsPackets = false;
            if (!ReadHeader(cs, header, 0xFF93, components)) return false;
            ++partsFound[tile];
            packetsListed[tile] += partPackets;
            if (!partListsPackets) packetsUnlisted[tile] = 1;
            if (count) partsSaid[tile] = std::max<uint16_t>(partsSaid[tile], count);
            const size_t data = header + 2;
            if (toTheEnd) {
                // Without its end marker such a tile-part cannot tell
                // whether all of it is there. Coded data never hold a
                // marker (a byte after 0xFF is below 0x90), so the first
                // end marker ends it; bytes after it are left, as the
                // library leaves them.
                size_t end = data;
                while (end + 2 <= cs.size() && Be16(cs.data() + end) != 0xFFD9) ++end;
                if (end + 2 > cs.size()) {
                    cutShort = true;
                    end = cs.size();
                }
                packetBytes += end - std::min(end, data);
                break;
            }
            if (pos + length > data) packetBytes += pos + length - data;
            pos += static_cast<size_t>(length);
            // The data end with a tile-part: the end marker was cut off.
            if (cs.size() - pos < 2) cutShort = true;
        }
        // Where the walk stopped with the data still there, a tile-part
        // or the end marker must stand: else a tile-part's length is
        // wrong, and the file is damaged rather than cut short.
        if (!cutShort && pos + 12 <= cs.size() && Be16(cs.data() + pos) != 0xFFD9 &&
            Be16(cs.data() + pos) != 0xFF90)
            return false;
        return codFound;
    }

    // Every tile there with all its tile-parts, none cut short: else the
    // library would leave what is missing blank. A tile without a sample
    // needs none.
    bool TilesWhole(const Grid& grid) const {
        if (cutShort) return false;
        for (size_t t = 0; t < partsFound.size(); ++t)
            if ((partsFound[t] == 0 && grid.TileHasSamples(t)) || partsFound[t] < partsSaid[t] ||
                (list == List::Read && partsFound[t] < partsListed[t]))
                return false;
        return true;
    }
};

// The codestream of a JP2 file: the contents of its top-level "jp2c" box.
// `cut` tells whether the boxes run off the data: the file ends before
// its codestream box is whole, or where a box should begin.
std::span<const uint8_t> Jp2Codestream(std::span<const uint8_t> data, bool& cut) {
    size_t pos = 0;
    cut = false;
    for (;;) {
        if (pos + 8 > data.size()) {
            cut = true;
            break;
        }
        uint64_t length = Be32(data.data() + pos);
        size_t head = 8;
        if (length == 1) {
            if (pos + 16 > data.size()) {
                cut = true;
                break;
            }
            length = (uint64_t(Be32(data.data() + pos + 8)) << 32) | Be32(data.data() + pos + 12);
            head = 16;
        } else if (length == 0) {
            length = data.size() - pos;
        }
        if (length < head) break;
        // A codestream box that claims more than the file holds is read to
        // the end of the file: the codestream says itself where it ends.
        if (std::memcmp(data.data() + pos + 4, "jp2c", 4) == 0) {
            cut = length > data.size() - pos;
            return data.subspan(pos + head, static_cast<size_t>(std::min<uint64_t>(length, data.size() - pos) - head));
        }
        if (length > data.size() - pos) {
            cut = true;
            break;
        }
        pos += static_cast<size_t>(length);
    }
    return {};
}

// Every packet (a layer of a precinct of a resolution of a component of a
// tile) takes at least a byte, even when empty, so a whole codestream holds
// at least as many bytes of packets as the fewest it could have: the
// fewest layers, of the fewest resolutions, each taken as small as any
// component could be reduced to, cut into the largest precincts, over the
// whole picture (cutting it into tiles only adds precincts). A codestream
// with fewer bytes was cut short: the library would leave what it lacks
// blank.
uint64_t FewestPacketBytes(const Grid& grid, const CodingStyle& style) {
    uint64_t packets = 0;
    for (uint32_t c = 0; c < grid.components; ++c) {
        for (uint32_t r = 0; r < style.fewestResolutions; ++r) {
            const uint32_t reduce = style.resolutions - 1 - r;
            const uint64_t w = reduce >= 63 ? 0 : grid.ComponentWidth(c) >> reduce;
            const uint64_t h = reduce >= 63 ? 0 : grid.ComponentHeight(c) >> reduce;
            if (w == 0 || h == 0) continue;
            packets += ShrunkSide(w, style.largestPrecinct) * ShrunkSide(h, style.largestPrecinct);
        }
    }
    return packets * style.fewestLayers;
}

// Whether a tile whose every tile-part lists the lengths of its packets
// (PLT) lists fewer than the fewest it can have: a packet for each layer of
// each precinct of each resolution of each component, counted with the
// fewest layers and resolutions any coding style states, each resolution
// as small as the most levels make it and cut into the largest precincts
// any style states for it (or for any resolution, where the styles differ
// in their levels): fewer than the tile truly has, never more. A tile-part
// the tile has lost takes its packets with it, which the library would
// read as empty. Not counted where the progression changes (POC), nor
// where counting would take long.
bool PacketsMissing(const Grid& grid, const CodingStyle& style) {
    if (style.progressionChanged || grid.tiles * grid.components * style.fewestResolutions > (uint64_t(1) << 24))
        return false;
    const bool sameLevels = style.fewestResolutions == style.resolutions;
    for (uint64_t t = 0; t < grid.tiles; ++t) {
        if (style.packetsUnlisted[t] || style.partsFound[t] == 0) continue;
        uint64_t ax0, ay0, ax1, ay1;
        grid.TileArea(t, ax0, ay0, ax1, ay1);
        uint64_t fewest = 0;
        for (uint32_t c = 0; c < grid.components && fewest <= style.packetsListed[t]; ++c) {
            const uint64_t cx0 = (ax0 + grid.Dx(c) - 1) / grid.Dx(c), cx1 = (ax1 + grid.Dx(c) - 1) / grid.Dx(c);
            const uint64_t cy0 = (ay0 + grid.Dy(c) - 1) / grid.Dy(c), cy1 = (ay1 + grid.Dy(c) - 1) / grid.Dy(c);
            for (uint32_t r = 0; r < style.fewestResolutions; ++r) {
                const uint32_t reduce = style.resolutions - 1 - r;
                const uint64_t rx0 = ShrunkSide(cx0, reduce), rx1 = ShrunkSide(cx1, reduce);
                const uint64_t ry0 = ShrunkSide(cy0, reduce), ry1 = ShrunkSide(cy1, reduce);
                if (rx1 <= rx0 || ry1 <= ry0) continue;
                const uint32_t pw = sameLevels ? style.largestPrecinctW[reduce] : style.largestPrecinct;
                const uint32_t ph = sameLevels ? style.largestPrecinctH[reduce] : style.largestPrecinct;
                const uint64_t across = ShrunkSide(rx1, pw) - (rx0 >> pw);
                const uint64_t down = ShrunkSide(ry1, ph) - (ry0 >> ph);
                fewest += across * down * style.fewestLayers;
            }
        }
        if (fewest > style.packetsListed[t]) return true;
    }
    return false;
}

// The tile rows a tiled picture is decoded in at a time: bands of some 256
// grid rows or more, and at most 32 of them, as each takes a pass of the
// library over the file's headers (and its state for every tile): fewer
// where there are many tiles, so that the passes read some 65536 tile
// headers at most; all of them where the packet headers are kept in the
// main header.
uint64_t TileRowsPerBand(const Grid& grid, const CodingStyle& style) {
    const uint64_t down = grid.tiles / grid.tilesAcross;
    if (style.headersInMain) return down;
    const uint64_t passes = std::clamp<uint64_t>((uint64_t(1) << 16) / grid.tiles, 1, 32);
    return std::max<uint64_t>({1, (256 + grid.tileStepY - 1) / grid.tileStepY, (down + passes - 1) / passes});
}

// How the picture is laid out, as far as the cost of decoding it goes,
// from the codestream's own headers: weighed before the library is given
// the file.
struct Layout {
    const Grid& grid;
    const CodingStyle& style;
    uint32_t decoded;  // the first components that are decoded
    uint64_t bytes;    // the file's, which the library copies as it reads its tiles
    uint64_t bandTileRows;  // the tile rows decoded at a time
    bool holdsPicture;      // the decoded picture is held whole

    uint64_t Tiles() const { return grid.tiles; }
    uint64_t TileWidth() const { return grid.tileWidth; }
    uint64_t TileHeight() const { return grid.tileHeight; }

    // The code-blocks and precincts of the largest tile: of every
    // component at every resolution, whatever is decoded, each resolution
    // cut into the precincts stated for it. The library sets up one
    // tile's at a time and reuses them for the next.
    uint64_t TileCodingUnits() const {
        uint64_t units = 0;
        for (uint32_t c = 0; c < grid.components; ++c) {
            const uint64_t w = TileWidth() / grid.Dx(c) + 1;
            const uint64_t h = TileHeight() / grid.Dy(c) + 1;
            for (uint32_t halved = 0; halved < style.resolutions; ++halved) {
                const uint64_t rw = ShrunkSide(w, halved), rh = ShrunkSide(h, halved);
                const uint32_t pw = style.precinctW[halved], ph = style.precinctH[halved];
                // The lowest resolution has one band, of its own size, and
                // its code-blocks may fill its precincts; the others three
                // of half their size, code-blocks at most half a precinct.
                const bool low = halved == style.resolutions - 1;
                units += (ShrunkSide(rw, pw) + 1) * (ShrunkSide(rh, ph) + 1);
                const uint32_t bw = std::min(style.blockW, low ? pw : std::max(pw, 1u) - 1);
                const uint32_t bh = std::min(style.blockH, low ? ph : std::max(ph, 1u) - 1);
                const uint64_t bands = low ? 1 : 3;
                const uint64_t bandW = low ? rw : ShrunkSide(rw, 1), bandH = low ? rh : ShrunkSide(rh, 1);
                units += bands * (ShrunkSide(bandW, bw) + 1) * (ShrunkSide(bandH, bh) + 1);
            }
        }
        return units;
    }

    // Those of every tile, each set up in its turn: what the decode's time
    // goes with.
    uint64_t CodingUnits() const { return TileCodingUnits() * Tiles(); }

    // The samples of the decoded components, held as 32 bits each, in the
    // band of tile rows decoded at a time (the whole picture when it is
    // one) and, when there are several tiles, in the tile at work too.
    uint64_t Samples() const {
        const uint64_t down = grid.tiles / grid.tilesAcross;
        const bool banded = down > bandTileRows && grid.AreaFits();
        uint64_t samples = 0;
        for (uint32_t c = 0; c < decoded; ++c) {
            const uint64_t bandDown = bandTileRows * grid.tileStepY / grid.Dy(c) + 2;
            samples += grid.ComponentSamplesAcross(c) *
                       (banded ? std::min(bandDown, grid.ComponentSamplesDown(c)) : grid.ComponentSamplesDown(c));
            if (Tiles() > 1) samples += (TileWidth() / grid.Dx(c) + 1) * (TileHeight() / grid.Dy(c) + 1);
        }
        return samples;
    }

    uint64_t Width() const { return grid.width; }
    uint64_t Height() const { return grid.height; }

    // Measured at the library's peak, a code-block or precinct as counted
    // here takes 390 to 420 bytes, whatever the size of the code-blocks
    // (4 x 4 to 64 x 64) or precincts, the layers or the rate, and some 396
    // in pictures of 4 x 4 code-blocks near the bound; each is counted at
    // 400. Pictures of small code-blocks or precincts are made of little
    // else, so a larger figure would refuse ones that read within the
    // bound (448 refused such pictures that the reference decoder and the
    // compile read at 470 to 500 MiB). The data are copied once as the
    // tiles are read; the library's working buffers take about 1 MiB.
    static constexpr uint64_t kCodingUnitBytes = 400;

    // Where code-blocks end their coding passes, the library keeps a record
    // of each pass that comes (a segment and a piece of data, in tables it
    // grows ten at a time): at most
    // three a bit-plane, and a sample's bits with the guard bits and the
    // wavelet's gain make some four planes more than its own; and each
    // pass needs three bits of a packet header at least, so the file's
    // data bound them too.
    static constexpr uint64_t kPassBytes = 28;
    uint64_t EndedPasses() const {
        if (!style.passesEnded) return 0;
        const uint64_t perBlock = std::min<uint64_t>(164, 3 * (grid.MostBits() + 4) - 2);
        return std::min(TileCodingUnits() * perBlock, style.packetBytes * 8 / 3);
    }

    // With the picture made whole beside the decode (a Picture), or
    // without it, where its rows are handed on as they are made (the
    // compile).
    uint64_t Cost() const {
        const uint64_t picture = holdsPicture ? ((Width() * 3 + 3) & ~uint64_t(3)) * Height() : 0;
        return (uint64_t(1) << 20) + bytes + grid.TileState() + kCodingUnitBytes * TileCodingUnits() +
               kPassBytes * EndedPasses() + 4 * Samples() + picture;
    }
};

// JPEG 2000 describes a flat or nearly flat picture of any size in a few
// hundred bytes, so its data cannot tell a real picture from a header that
// claims gigabytes. What the decode costs is bounded instead: the library
// holds every sample it decodes as 32 bits besides its records (all the
// picture's, or a band's of a tiled one), so a picture is decoded, always
// at its full size, while that and the picture made of it take no more
// than all frames of a picture may; beyond that only when it
// has a byte for every 1024 samples and for every 16 code-blocks, and 64
// for every tile (as real photographs have, at any compression a viewer
// would accept). Anything else is refused, never read smaller.
constexpr uint64_t kJ2kSamplesPerByte = 1024;
constexpr uint64_t kJ2kUnitsPerByte = 16;
constexpr uint64_t kJ2kBytesPerTile = 64;

bool DecodeAllowed(const Layout& layout, uint64_t bytes) {
    if (layout.Cost() <= kMaxPictureFramesBytes) return true;
    return layout.Samples() <= kJ2kSamplesPerByte * bytes && layout.CodingUnits() <= kJ2kUnitsPerByte * bytes &&
           layout.Tiles() * kJ2kBytesPerTile <= bytes;
}

// A picture whose reading would cost `cost` bytes where a file of its size
// may cost `bound`: both said in MB.
std::string CostRefusal(uint64_t cost, uint64_t bound) {
    constexpr uint64_t kMb = uint64_t(1) << 20;
    return ReasonText(Reason::PictureDecodeTooCostly, {"JPEG 2000", (cost + kMb - 1) / kMb, bound / kMb});
}

// A size beyond what a picture may have, said with the limit it passes.
std::string SizeRefusal(uint64_t width, uint64_t height) {
    if (width == 0 || height == 0) return ReasonText(Reason::PictureSizeRefused, {"JPEG 2000"});
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        return ReasonText(Reason::PictureSideOverLimit, {"JPEG 2000", width, height, kMaxPictureSide});
    return ReasonText(Reason::PicturePixelsOverLimit, {"JPEG 2000", width, height, kMaxPicturePixels});
}

// Whether the header the library read is the one the walk weighed: the
// picture's extent, its components with their depths and subsampling, and
// the tiles' grid, so that nothing but the picture weighed sets the
// decode's size.
bool HeaderAsWalked(opj_codec_t* codec, const opj_image_t& image, const Grid& grid) {
    const uint64_t w = image.x1 > image.x0 ? image.x1 - image.x0 : 0;
    const uint64_t h = image.y1 > image.y0 ? image.y1 - image.y0 : 0;
    if (image.numcomps != grid.components || image.x0 != grid.x0 || image.y0 != grid.y0 || w != grid.width ||
        h != grid.height)
        return false;
    for (uint32_t c = 0; c < grid.components; ++c) {
        const opj_image_comp_t& comp = image.comps[c];
        const uint8_t* siz = grid.sampling.data() + 3 * size_t(c);
        if (comp.prec != uint32_t(siz[0] & 0x7F) + 1 || comp.sgnd != uint32_t(siz[0] >> 7) ||
            comp.dx != uint32_t(siz[1]) || comp.dy != uint32_t(siz[2]))
            return false;
    }
    opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
    const bool same = info && info->tx0 == grid.tileX0 && info->ty0 == grid.tileY0 && info->tdx == grid.tileStepX &&
                      info->tdy == grid.tileStepY && info->tw == grid.tilesAcross &&
                      uint64_t(info->tw) * info->th == grid.tiles;
    if (info) opj_destroy_cstr_info(&info);
    return same;
}

// One pass of the library over the file, decoding the whole picture or,
// with `area`, the grid rows [top, bottom) of it, the decoded image handed
// to `use`. False with `error` set where the library refuses it or `use`
// finds its components unfit to show; false with `error` empty where `use`
// stopped.
bool DecodeArea(const J2kBytes& bytes, bool codestream, const Grid& grid, uint32_t decoded, bool firstOnly,
                bool area, uint64_t top, uint64_t bottom, const std::function<bool(const opj_image_t&)>& use,
                std::string& error) {
    J2kSource src{bytes, 0, {0}};
    opj_codec_t* codec = opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    if (!codec) return Refused(error, Reason::OutOfMemory);
    opj_set_error_handler(codec, ErrorCb, &src);
    opj_set_warning_handler(codec, QuietCb, &src);
    opj_set_info_handler(codec, QuietCb, &src);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    opj_stream_t* stream = opj_stream_create(64 * 1024, OPJ_TRUE);
    opj_image_t* image = nullptr;
    bool ok = false, stopped = false;
    error.clear();
    if (stream && opj_setup_decoder(codec, &params)) {
        opj_stream_set_user_data(stream, &src, nullptr);
        opj_stream_set_user_data_length(stream, bytes.size);
        opj_stream_set_read_function(stream, ReadFn);
        opj_stream_set_skip_function(stream, SkipFn);
        opj_stream_set_seek_function(stream, SeekFn);
        if (opj_read_header(stream, codec, &image) && image) {
            const uint64_t w = image->x1 > image->x0 ? image->x1 - image->x0 : 0;
            const uint64_t h = image->y1 > image->y0 ? image->y1 - image->y0 : 0;
            bool allowed = PictureSizeAllowed(w, h);
            if (!allowed) error = SizeRefusal(w, h);
            if (allowed && !HeaderAsWalked(codec, *image, grid)) {
                allowed = false;
                error = ReasonText(Reason::PictureKindUnsupported, {"JPEG 2000"});
            }
            if (allowed && firstOnly) {
                static const OPJ_UINT32 kFirst[3] = {0, 1, 2};
                allowed = opj_set_decoded_components(codec, decoded, kFirst, OPJ_FALSE);
                if (!allowed) error = ReasonText(Reason::PictureKindUnsupported, {"JPEG 2000"});
            }
            if (allowed && area) {
                allowed = opj_set_decode_area(codec, image, OPJ_INT32(grid.x0), OPJ_INT32(top),
                                              OPJ_INT32(grid.x0 + grid.width), OPJ_INT32(bottom));
            }
            // The library may make what it can of data that end early:
            // a picture decoded from a file that changed is no picture.
            if (allowed && opj_decode(codec, stream, image) && opj_end_decompress(codec, stream) && !src.changed) {
                if (use(*image)) {
                    ok = true;
                } else if (error.empty()) {
                    stopped = true;
                }
                if (!ok && !stopped && error.empty()) error = ReasonText(Reason::PictureKindUnsupported, {"JPEG 2000"});
            }
        }
        if (src.changed) error = ReasonText(Reason::FileChangedWhilePacked);
        if (!ok && !stopped && error.empty())
            error = LibraryRefusal(Reason::PictureUndecodable, "JPEG 2000", src.message);
    } else if (error.empty()) {
        error = ReasonText(Reason::OutOfMemory);
    }
    if (image) opj_image_destroy(image);
    if (stream) opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    return ok;
}

// Whether the file open at `fd` still holds exactly the `size` bytes whose
// digest is `walked`, read again a piece at a time: else false with why
// (the file changed, or cannot be read).
bool StillAsWalked(int fd, uint64_t size, const Sha256Digest& walked, std::string& error) {
    std::vector<uint8_t> piece(64 << 10);
    Sha256 digest;
    uint64_t at = 0;
    for (;;) {
        const int64_t got = ReadFileAt(fd, at, piece, &error);
        if (got < 0) return false;
        digest.Update({piece.data(), size_t(got)});
        at += uint64_t(got);
        if (size_t(got) < piece.size() || at > size) break;
    }
    if (at == size && digest.Final() == walked) return true;
    error = ReasonText(Reason::FileChangedWhilePacked);
    return false;
}

// Decodes the picture into `target`, or with `weigh` only says what its
// decode would cost, weighed from its headers; `holdsPicture` where the
// target holds the whole picture. With `fd` (the file `data` were read
// from, held open) the library reads the file instead: `data` are walked
// and weighed, then let go (`held`, which holds them, emptied), and the
// file must hold them still once decoded.
bool ReadJpeg2000(std::span<const uint8_t> data, const Jpeg2000RowTarget* target, bool holdsPicture,
                  std::string& error, uint64_t* weigh, int fd = -1, std::vector<uint8_t>* held = nullptr) {
    const bool codestream = data.size() >= 2 && data[0] == 0xFF && data[1] == 0x4F;
    // The headers are weighed before the library reads them.
    bool boxesCut = false;
    const std::span<const uint8_t> cs = codestream ? data : Jp2Codestream(data, boxesCut);
    Grid grid;
    CodingStyle style;
    if (!grid.Read(cs)) {
        // The size segment whole at the start, or the file ends in it (or
        // in the JP2 boxes before the codestream, or its first bytes).
        const bool begun = cs.size() >= 2 && Be16(cs.data()) == 0xFF4F &&
                           (cs.size() < 4 || Be16(cs.data() + 2) == 0xFF51);
        const bool ended = (boxesCut && cs.size() < 2) ||
                           (begun && (cs.size() < 6 || cs.size() < 4 + size_t(Be16(cs.data() + 4))));
        return Refused(error, ended ? Reason::PictureCutShort : Reason::PictureHeaderDamaged, "JPEG 2000");
    }
    if (grid.components == 0) return Refused(error, Reason::PictureHeaderDamaged, "JPEG 2000");
    if (!PictureSizeAllowed(grid.width, grid.height)) {
        error = SizeRefusal(grid.width, grid.height);
        return false;
    }
    // The walk holds two counts a tile (at most 65535 tiles) and reads
    // only headers, so it comes first: a file cut short says so, whatever
    // its tiles would cost.
    if (!style.ReadCodestream(cs, grid.components, grid.tiles))
        return Refused(error, style.ranOff ? Reason::PictureCutShort : Reason::PictureHeaderDamaged, "JPEG 2000");
    // Every tile must be there whole, and hold at least the packets a
    // whole codestream has: else the library leaves what is missing
    // blank, or spends its time on a file that cannot be whole.
    if (!style.TilesWhole(grid) || style.packetBytes < FewestPacketBytes(grid, style) || PacketsMissing(grid, style))
        return Refused(error, Reason::PictureCutShort, "JPEG 2000");
    // What the decode costs is weighed from the headers, before the
    // library sets up anything for the tiles. The picture shows the first
    // component, or the first three in colour; beyond four (grey or
    // colour, with alpha) only those are decoded, unless they need the
    // others' transform.
    const bool firstOnly = grid.components > 4 && !style.transform;
    const Layout layout{grid, style, firstOnly ? (grid.components >= 3 ? 3u : 1u) : grid.components, data.size(),
                        TileRowsPerBand(grid, style), holdsPicture};
    if (weigh) {
        *weigh = layout.Cost();
        return true;
    }
    if (!DecodeAllowed(layout, data.size())) {
        error = CostRefusal(layout.Cost(), kMaxPictureFramesBytes);
        return false;
    }
    // The walk needs the bytes in memory; the decode, which holds a copy
    // of the coded data of its own, reads them from the file, so they are
    // not held twice. The library is given the headers the walk weighed
    // (and checks them against the walk's before each band), and every
    // other byte it reads only once the block holding it matches the
    // walk's digest of it, so a file written over meanwhile cannot set
    // what it allocates nor what it decodes; bytes written over that it
    // never reads are found after the last band (and the rows handed on
    // are dropped). A file put in its place under the same name is not the
    // one held open.
    J2kBytes bytes{fd < 0 ? data.data() : nullptr, fd, data.size(), {}, {}};
    Sha256Digest walked{};
    std::vector<uint8_t> head;
    std::vector<Sha256Digest> blocks;
    if (fd >= 0) {
        walked = Sha256Of(data);
        for (uint64_t at = 0; at < data.size(); at += kWalkedBlockBytes)
            blocks.push_back(Sha256Of(data.subspan(size_t(at), size_t(std::min(kWalkedBlockBytes, data.size() - at)))));
        bytes.blocks = blocks;
        head.assign(data.begin(), data.begin() + (cs.data() - data.data()) + ptrdiff_t(style.mainHeaderEnd));
        bytes.head = head;
        data = {};
        if (held) std::vector<uint8_t>().swap(*held);
    }
    // What a decode that failed says: that the file changed, where it did.
    auto failed = [&] {
        std::string changed;
        if (fd >= 0 && !error.empty() && !StillAsWalked(fd, bytes.size, walked, changed)) error = changed;
        return false;
    };
    // The library holds what it decodes whole, at 32 bits a sample, so a
    // tiled picture is decoded a band of tile rows at a time, each by a
    // pass of its own over the file (the library decodes an area once a
    // pass), and its rows handed on before the next band is decoded.
    const uint64_t top = grid.y0, bottom = grid.y0 + grid.height;
    const uint64_t bandRows = layout.bandTileRows * grid.tileStepY;
    const bool banded = bottom - grid.tileY0 > bandRows && grid.AreaFits();
    RowMaker maker;
    bool begun = false;
    for (uint64_t from = top; from < bottom;) {
        const uint64_t to = banded ? std::min(bottom, (from - grid.tileY0) / bandRows * bandRows + bandRows + grid.tileY0)
                                   : bottom;
        // A subsampled component's first row in the band may show the
        // sample above it, decoded with the band before: the band starts
        // at that sample's grid row.
        uint64_t decodeFrom = from;
        for (uint32_t c = 0; c < grid.components && banded; ++c)
            decodeFrom = std::min(decodeFrom, std::max(top, from / grid.Dy(c) * grid.Dy(c)));
        auto use = [&](const opj_image_t& image) {
            if (!begun) {
                if (!maker.Begin(image, static_cast<uint32_t>(grid.width))) {
                    error = ReasonText(Reason::PictureKindUnsupported, {"JPEG 2000"});
                    return false;
                }
                begun = true;
                if (!target->begin(static_cast<uint32_t>(grid.width), static_cast<uint32_t>(grid.height))) {
                    error.clear();
                    return false;
                }
            } else if (!maker.Readable(image)) {
                error = ReasonText(Reason::PictureKindUnsupported, {"JPEG 2000"});
                return false;
            }
            for (uint64_t y = from - top; y < to - top; ++y) {
                uint8_t* row = target->row(static_cast<uint32_t>(y));
                if (!row) {
                    error.clear();
                    return false;
                }
                maker.Row(image, grid.x0, grid.y0, static_cast<uint32_t>(y), row);
                if (target->done && !target->done(static_cast<uint32_t>(y))) {
                    error.clear();
                    return false;
                }
            }
            return true;
        };
        if (!DecodeArea(bytes, codestream, grid, layout.decoded, firstOnly, banded, decodeFrom, to, use, error))
            return failed();
        from = to;
    }
    return fd < 0 || StillAsWalked(fd, bytes.size, walked, error);
}

} // namespace

bool DecodeJpeg2000(std::span<const uint8_t> data, Picture& out, std::string& error) {
    Jpeg2000RowTarget target;
    target.begin = [&](uint32_t width, uint32_t height) { return out.Create(width, height); };
    target.row = [&](uint32_t y) { return out.RowFromTop(y); };
    if (ReadJpeg2000(data, &target, true, error, nullptr)) return true;
    if (error.empty()) error = ReasonText(Reason::OutOfMemory);
    return false;
}

bool ReadJpeg2000Rows(std::span<const uint8_t> data, const Jpeg2000RowTarget& target, std::string& error) {
    return ReadJpeg2000(data, &target, false, error, nullptr);
}

bool ReadJpeg2000FileRows(int fd, std::vector<uint8_t>& data, const Jpeg2000RowTarget& target, std::string& error) {
    return ReadJpeg2000(data, &target, false, error, nullptr, fd, &data);
}

uint64_t Jpeg2000DecodeCost(std::span<const uint8_t> data, bool holdsPicture) {
    std::string error;
    uint64_t cost = 0;
    return ReadJpeg2000(data, nullptr, holdsPicture, error, &cost) ? cost : 0;
}

} // namespace orvix::picture_codecs
