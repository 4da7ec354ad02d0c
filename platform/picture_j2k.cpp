// JPEG 2000 (JP2 files and bare J2K code streams) through OpenJPEG, read
// from memory with per-codec message handlers.
#include "platform/picture_codecs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <openjpeg.h>

namespace orvix::picture_codecs {

namespace {

struct J2kSource {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos;
    char message[160];
};

OPJ_SIZE_T ReadFn(void* buf, OPJ_SIZE_T n, void* user) {
    auto* s = static_cast<J2kSource*>(user);
    if (s->pos >= s->size) return static_cast<OPJ_SIZE_T>(-1);
    const uint64_t take = std::min<uint64_t>(n, s->size - s->pos);
    std::memcpy(buf, s->data + s->pos, take);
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
    const uint64_t fwd = std::min<uint64_t>(static_cast<uint64_t>(n), s->size - s->pos);
    s->pos += fwd;
    return static_cast<OPJ_OFF_T>(fwd);
}
OPJ_BOOL SeekFn(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<J2kSource*>(user);
    if (n < 0 || static_cast<uint64_t>(n) > s->size) return OPJ_FALSE;
    s->pos = static_cast<uint64_t>(n);
    return OPJ_TRUE;
}
void ErrorCb(const char* msg, void* user) {
    auto* s = static_cast<J2kSource*>(user);
    if (!s->message[0]) std::snprintf(s->message, sizeof s->message, "%s", msg);
}
void QuietCb(const char*, void*) {}

// One component's samples along picture row y as 8-bit levels, into every
// third byte of `out`. Where the samples lie is worked out once a row, so
// that a picture of tens of megapixels is one quick pass.
void PutComponentRow(const opj_image_comp_t& c, uint32_t y, uint32_t width, uint8_t* out) {
    const uint32_t dx = c.dx ? c.dx : 1, dy = c.dy ? c.dy : 1;
    const int32_t* row = c.data + size_t(std::min(y / dy, c.h - 1)) * c.w;
    if (dx == 1 && c.w >= width && c.prec == 8 && !c.sgnd) {
        for (uint32_t x = 0; x < width; ++x) out[3 * x] = static_cast<uint8_t>(std::clamp(row[x], 0, 255));
        return;
    }
    const int64_t offset = c.sgnd ? int64_t(1) << (c.prec - 1) : 0;
    for (uint32_t x = 0; x < width; ++x) {
        int64_t v = row[std::min(x / dx, c.w - 1)] + offset;
        if (c.prec > 8) v >>= (c.prec - 8);
        else if (c.prec < 8) v = v * 255 / ((int64_t(1) << c.prec) - 1);
        out[3 * x] = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
    }
}

uint64_t ShrunkSide(uint64_t side, uint32_t reduce) {
    return reduce >= 63 ? (side ? 1 : 0) : (side + (uint64_t(1) << reduce) - 1) >> reduce;
}

// The picture and its tiles as the main header's first segment (SIZ) sets
// them, read before the library is given the file: it sets up state for
// every tile as it reads the header.
struct Grid {
    uint64_t width = 0, height = 0;
    uint64_t tileWidth = 0, tileHeight = 0, tiles = 0;
    uint32_t components = 0;
    std::span<const uint8_t> sampling;  // Ssiz, XRsiz and YRsiz of each component

    bool Read(std::span<const uint8_t> cs) {
        if (cs.size() < 4 + 38 || Be16(cs.data()) != 0xFF4F || Be16(cs.data() + 2) != 0xFF51) return false;
        const uint8_t* p = cs.data() + 6;  // Rsiz
        const uint64_t x1 = Be32(p + 2), y1 = Be32(p + 6), x0 = Be32(p + 10), y0 = Be32(p + 14);
        const uint64_t tw = Be32(p + 18), th = Be32(p + 22), tx0 = Be32(p + 26), ty0 = Be32(p + 30);
        components = Be16(p + 34);
        if (x1 <= x0 || y1 <= y0 || tw == 0 || th == 0 || tx0 > x0 || ty0 > y0) return false;
        width = x1 - x0;
        height = y1 - y0;
        tileWidth = std::min(tw, width);
        tileHeight = std::min(th, height);
        tiles = ((x1 - tx0 + tw - 1) / tw) * ((y1 - ty0 + th - 1) / th);
        if (6 + 36 + 3 * size_t(components) > cs.size()) return false;
        sampling = cs.subspan(6 + 36, 3 * size_t(components));
        return true;
    }

    // A component's sides on the reference grid divided by its subsampling
    // (its sides are at least these).
    uint64_t ComponentWidth(uint32_t c) const { return width / std::max<uint8_t>(sampling[3 * c + 1], 1); }
    uint64_t ComponentHeight(uint32_t c) const { return height / std::max<uint8_t>(sampling[3 * c + 2], 1); }

    // What the library keeps for every tile from the header on: about
    // 4 KiB, and 2.5 KiB a component.
    uint64_t TileState() const { return tiles * (4096 + 2560 * uint64_t(components)); }
};

// The most costly coding style that the codestream's headers, the main one
// and every tile-part's, set for any component: the most resolutions and
// the smallest code-blocks and precincts (as exponents of 2). The library
// sets up a record for every code-block and precinct of every tile, so a
// tile-part header of a few bytes could otherwise ask for millions.
// Beside it, the least costly style (the fewest layers and resolutions, the
// largest precincts) and the bytes that carry packets, for the packets a
// whole codestream must hold.
struct CodingStyle {
    bool codFound = false;  // a codestream without a COD cannot be decoded
    uint32_t resolutions = 1;
    uint32_t blockW = 15, blockH = 15;
    uint32_t lowPrecinctW = 15, lowPrecinctH = 15;  // at the lowest resolution
    uint32_t precinctW = 15, precinctH = 15;        // at the others
    bool transform = false;                         // a multiple-component transform
    uint32_t fewestLayers = 0xFFFF, fewestResolutions = 33, largestPrecinct = 0;
    uint64_t packetBytes = 0;  // tile-part data, and packet headers kept in the headers

    // SPcod or SPcoc: levels, code-block sizes, style, wavelet, precincts.
    bool Read(const uint8_t* p, size_t n, bool precincts) {
        if (n < 5 || p[0] > 32) return false;
        const uint32_t levels = p[0];
        resolutions = std::max(resolutions, levels + 1);
        fewestResolutions = std::min(fewestResolutions, levels + 1);
        blockW = std::min<uint32_t>(blockW, (p[1] & 0x0F) + 2);
        blockH = std::min<uint32_t>(blockH, (p[2] & 0x0F) + 2);
        if (!precincts) {
            largestPrecinct = 15;
            return true;
        }
        if (n < 5 + levels + 1) return false;
        for (uint32_t r = 0; r <= levels; ++r) {
            const uint32_t w = p[5 + r] & 0x0F, h = p[5 + r] >> 4;
            uint32_t& pw = r == 0 ? lowPrecinctW : precinctW;
            uint32_t& ph = r == 0 ? lowPrecinctH : precinctH;
            pw = std::min(pw, w);
            ph = std::min(ph, h);
            largestPrecinct = std::max({largestPrecinct, w, h});
        }
        return true;
    }

    // The header segments from `pos` up to the end marker `last` (SOT for
    // the main header, SOD for a tile-part's); false when they run off the
    // data or hold a coding style that cannot be read. A segment is taken
    // only when it is whole.
    bool ReadHeader(std::span<const uint8_t> cs, size_t& pos, uint16_t last, uint32_t components) {
        for (;;) {
            if (pos + 2 > cs.size()) return false;
            const uint16_t marker = Be16(cs.data() + pos);
            if (marker == last) return true;
            if (pos + 4 > cs.size()) return false;
            const size_t length = Be16(cs.data() + pos + 2);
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
            }
            pos += 2 + length;
        }
    }

    // Walks the main header and every tile-part header of a codestream.
    bool ReadCodestream(std::span<const uint8_t> cs, uint32_t components) {
        size_t pos = 2;  // after SOC
        if (!ReadHeader(cs, pos, 0xFF90, components)) return false;
        // Tile-parts: SOT (with the tile-part's length), header, SOD, data.
        // A file cut short ends the walk: the library cannot read further.
        while (pos + 12 <= cs.size() && Be16(cs.data() + pos) == 0xFF90 && Be16(cs.data() + pos + 2) == 10) {
            const uint64_t length = Be32(cs.data() + pos + 6);
            size_t header = pos + 12;
            if (!ReadHeader(cs, header, 0xFF93, components)) break;
            const size_t data = header + 2;
            if (length < 14 || length > cs.size() - pos) {  // 0: the last, to the end
                const bool ended = cs.size() >= data + 2 && Be16(cs.data() + cs.size() - 2) == 0xFFD9;
                packetBytes += cs.size() - data - (ended ? 2 : 0);
                break;
            }
            if (pos + length > data) packetBytes += pos + length - data;
            pos += static_cast<size_t>(length);
        }
        return codFound;
    }
};

// The codestream of a JP2 file: the contents of its top-level "jp2c" box.
std::span<const uint8_t> Jp2Codestream(std::span<const uint8_t> data) {
    size_t pos = 0;
    while (pos + 8 <= data.size()) {
        uint64_t length = Be32(data.data() + pos);
        size_t head = 8;
        if (length == 1) {
            if (pos + 16 > data.size()) break;
            length = (uint64_t(Be32(data.data() + pos + 8)) << 32) | Be32(data.data() + pos + 12);
            head = 16;
        } else if (length == 0) {
            length = data.size() - pos;
        }
        if (length < head || length > data.size() - pos) break;
        if (std::memcmp(data.data() + pos + 4, "jp2c", 4) == 0)
            return data.subspan(pos + head, static_cast<size_t>(length - head));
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

// How the picture is laid out, as far as the cost of decoding it goes.
struct Layout {
    const opj_image_t& image;
    const Grid& grid;
    const CodingStyle& style;
    uint32_t decoded;  // the first components that are decoded

    uint64_t Tiles() const { return grid.tiles; }
    uint64_t TileWidth() const { return grid.tileWidth; }
    uint64_t TileHeight() const { return grid.tileHeight; }

    // The code-blocks and precincts of every tile: of every component at
    // every resolution, whatever is decoded.
    uint64_t CodingUnits() const {
        uint64_t units = 0;
        for (uint32_t c = 0; c < image.numcomps; ++c) {
            const uint64_t w = TileWidth() / std::max(image.comps[c].dx, 1u) + 1;
            const uint64_t h = TileHeight() / std::max(image.comps[c].dy, 1u) + 1;
            for (uint32_t r = 0; r < style.resolutions; ++r) {
                const uint64_t rw = ShrunkSide(w, style.resolutions - 1 - r);
                const uint64_t rh = ShrunkSide(h, style.resolutions - 1 - r);
                const uint32_t pw = r == 0 ? style.lowPrecinctW : style.precinctW;
                const uint32_t ph = r == 0 ? style.lowPrecinctH : style.precinctH;
                units += (ShrunkSide(rw, pw) + 1) * (ShrunkSide(rh, ph) + 1);
                const uint32_t bw = std::min(style.blockW, r == 0 ? pw : std::max(pw, 1u) - 1);
                const uint32_t bh = std::min(style.blockH, r == 0 ? ph : std::max(ph, 1u) - 1);
                const uint64_t bands = r == 0 ? 1 : 3;
                const uint64_t bandW = r == 0 ? rw : ShrunkSide(rw, 1), bandH = r == 0 ? rh : ShrunkSide(rh, 1);
                units += bands * (ShrunkSide(bandW, bw) + 1) * (ShrunkSide(bandH, bh) + 1);
            }
        }
        return units * Tiles();
    }

    // The samples of the decoded components, held as 32 bits each, in the
    // whole picture and, when there are several tiles, in the tile at work
    // too.
    uint64_t Samples() const {
        uint64_t samples = 0;
        for (uint32_t c = 0; c < decoded; ++c) {
            const uint64_t dx = std::max(image.comps[c].dx, 1u), dy = std::max(image.comps[c].dy, 1u);
            samples += uint64_t(image.comps[c].w) * image.comps[c].h;
            if (Tiles() > 1) samples += (TileWidth() / dx + 1) * (TileHeight() / dy + 1);
        }
        return samples;
    }

    uint64_t Width() const { return image.x1 - image.x0; }
    uint64_t Height() const { return image.y1 - image.y0; }

    // Every code-block or precinct is counted at 1 KiB: its records take
    // about half that, and setting them up takes time in proportion.
    uint64_t Cost() const {
        return grid.TileState() + 1024 * CodingUnits() + 4 * Samples() + ((Width() * 3 + 3) & ~uint64_t(3)) * Height();
    }
};

// JPEG 2000 describes a flat or nearly flat picture of any size in a few
// hundred bytes, so its data cannot tell a real picture from a header that
// claims gigabytes. What the decode costs is bounded instead: the library
// holds every sample of the picture as 32 bits besides its records, so a
// picture is decoded, always whole, while that and the picture made of it
// take no more than all frames of a picture may; beyond that only when it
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

} // namespace

bool DecodeJpeg2000(std::span<const uint8_t> data, Picture& out, std::string& error) {
    J2kSource src{data.data(), data.size(), 0, {0}};
    const bool codestream = data.size() >= 2 && data[0] == 0xFF && data[1] == 0x4F;
    // The headers are weighed before the library reads them.
    const std::span<const uint8_t> cs = codestream ? data : Jp2Codestream(data);
    Grid grid;
    CodingStyle style;
    if (!grid.Read(cs) || !style.ReadCodestream(cs, grid.components)) {
        return Refused(error, Reason::PictureHeaderDamaged, "JPEG 2000");
    }
    if (!PictureSizeAllowed(grid.width, grid.height) || grid.components == 0 || grid.components > 16) {
        return Refused(error, Reason::PictureSizeRefused, "JPEG 2000");
    }
    if (grid.TileState() > kMaxPictureBytesWithoutData && grid.tiles * kJ2kBytesPerTile > data.size()) {
        return Refused(error, Reason::PictureLargerThanData, "JPEG 2000");
    }
    if (style.packetBytes < FewestPacketBytes(grid, style))
        return Refused(error, Reason::PictureCutShort, "JPEG 2000");
    opj_codec_t* codec = opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    if (!codec) return Refused(error, Reason::OutOfMemory);
    opj_set_error_handler(codec, ErrorCb, &src);
    opj_set_warning_handler(codec, QuietCb, &src);
    opj_set_info_handler(codec, QuietCb, &src);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    opj_stream_t* stream = opj_stream_create(64 * 1024, OPJ_TRUE);
    opj_image_t* image = nullptr;
    bool ok = false;
    if (stream && opj_setup_decoder(codec, &params)) {
        opj_stream_set_user_data(stream, &src, nullptr);
        opj_stream_set_user_data_length(stream, src.size);
        opj_stream_set_read_function(stream, ReadFn);
        opj_stream_set_skip_function(stream, SkipFn);
        opj_stream_set_seek_function(stream, SeekFn);
        if (opj_read_header(stream, codec, &image) && image) {
            const uint64_t w = image->x1 > image->x0 ? image->x1 - image->x0 : 0;
            const uint64_t h = image->y1 > image->y0 ? image->y1 - image->y0 : 0;
            bool allowed = PictureSizeAllowed(w, h) && image->numcomps > 0 && image->numcomps <= 16;
            if (!allowed) error = ReasonText(Reason::PictureSizeRefused, {"JPEG 2000"});
            if (allowed && image->numcomps != grid.components) {
                allowed = false;
                error = ReasonText(Reason::PictureKindUnsupported, {"JPEG 2000"});
            }
            if (allowed) {
                // The picture shows the first component, or the first three
                // in colour. Beyond four (grey or colour, with alpha) only
                // those are decoded, unless they need the others' transform.
                Layout layout{*image, grid, style, image->numcomps};
                if (image->numcomps > 4 && !style.transform) {
                    static const OPJ_UINT32 kFirst[3] = {0, 1, 2};
                    layout.decoded = image->numcomps >= 3 ? 3 : 1;
                    allowed = opj_set_decoded_components(codec, layout.decoded, kFirst, OPJ_FALSE);
                    if (!allowed) error = ReasonText(Reason::PictureKindUnsupported, {"JPEG 2000"});
                }
                if (allowed && !DecodeAllowed(layout, data.size())) {
                    allowed = false;
                    error = ReasonText(Reason::PictureLargerThanData, {"JPEG 2000"});
                }
            }
            if (allowed && opj_decode(codec, stream, image) && opj_end_decompress(codec, stream)) {
                const uint32_t outW = static_cast<uint32_t>(w), outH = static_cast<uint32_t>(h);
                // A palette may have made three components of one.
                const uint32_t shown = image->numcomps >= 3 ? 3 : 1;
                bool compsOk = image->numcomps >= 1;
                for (uint32_t i = 0; compsOk && i < shown; ++i) {
                    const opj_image_comp_t& c = image->comps[i];
                    if (!c.data || c.w == 0 || c.h == 0 || c.prec < 1 || c.prec > 31) compsOk = false;
                }
                if (compsOk && out.Create(outW, outH)) {
                    for (uint32_t y = 0; y < outH; ++y) {
                        uint8_t* row = out.RowFromTop(y);
                        PutComponentRow(image->comps[0], y, outW, row + 2);  // red, or grey
                        if (shown == 3) {
                            PutComponentRow(image->comps[1], y, outW, row + 1);
                            PutComponentRow(image->comps[2], y, outW, row);
                        } else {
                            for (uint32_t x = 0; x < outW; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2];
                        }
                    }
                    ok = true;
                } else {
                    error = ReasonText(Reason::PictureKindUnsupported, {"JPEG 2000"});
                }
            }
        }
        if (!ok && error.empty())
            error = LibraryRefusal(Reason::PictureUndecodable, "JPEG 2000", src.message);
    } else if (error.empty()) {
        error = ReasonText(Reason::OutOfMemory);
    }
    if (image) opj_image_destroy(image);
    if (stream) opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    return ok;
}

} // namespace orvix::picture_codecs
