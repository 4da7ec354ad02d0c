/*
 * Builds image packages in memory and reads them back from disk. A package is a header, a
 * zero-ended name, an index with two 4-byte offsets per image, and then the pictures, each a small
 * header followed by 16-bit 5-6-5 pixels. AddPackage checks a file and keeps only its header,
 * path, name and key; pixels are read later, with the file opened anew by path. Both DecodeImage
 * overloads find their picture through ReadImageHeader, so a package must be added before its
 * images can be decoded.
 */
#include "orvix/render/image_package.h"

#include "orvix/render/file_reader.h"
#include "platform/picture.h"

#include <cstring>

namespace orvix {

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before shifting, so a top byte of 0x80 or more does not run
// into the sign bit of an int.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Overwrites bytes already in the vector and never grows it, so the caller resizes first. Bits
// above the low 16 are dropped.
void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint64_t x) {
    for (size_t i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

} // namespace

std::vector<uint8_t> EncodeImagePackage(
    uint16_t key, const std::string& name,
    const std::vector<std::pair<ImagePackagePicture, ImagePackagePicture>>& images) {
    // An empty result means refusal. AddPackage reads at most 32 name bytes and stops at the first
    // zero, so a longer name or one with a zero inside would not come back whole.
    if (name.size() > 32 || name.find('\0') != std::string::npos) return {};
    if (images.empty() || images.size() > 0xFFFF) return {};
    // An upper bound on the file size: 1 is for the name's end mark and 3 for the most padding
    // that can follow. It is checked before anything is built, because the size and picture
    // offsets are stored in 32 bits.
    uint64_t total = kImagePackageHeaderSize + name.size() + 1 + 3 + 8 * images.size();
    for (const auto& [first, second] : images)
        for (const ImagePackagePicture* p : {&first, &second}) {
            // A width of 0 is refused because the decoders take it as a missing picture. A height
            // of 0 is accepted when there are no pixels.
            if (p->width == 0 || p->pixels.size() != size_t(p->width) * p->height) return {};
            total += kImagePackageImageHeaderSize + 2 * uint64_t(p->pixels.size());
        }
    if (total > 0xFFFFFFFFu) return {};

    std::vector<uint8_t> f(kImagePackageHeaderSize, 0);
    Put16(f, 0, kImagePackageMagic);
    Put16(f, 2, key);
    Put16(f, 16, kImagePackageHeaderSize);
    f.insert(f.end(), name.begin(), name.end());
    // The zero ends the name; the padding after it puts the index on a multiple of 4.
    f.push_back(0);
    while (f.size() % 4) f.push_back(0);
    const size_t index = f.size();
    if (index > 0xFFFF) return {};
    Put16(f, 18, static_cast<uint32_t>(index));
    Put16(f, 20, static_cast<uint32_t>(images.size()));
    // The index slots start as zeros and are filled in as each picture's position becomes known.
    // Reserving the whole size then lets the pictures be appended without moving the buffer.
    f.resize(index + 8 * images.size(), 0);
    f.reserve(static_cast<size_t>(total));
    for (size_t i = 0; i < images.size(); ++i) {
        for (size_t version = 0; version < 2; ++version) {
            const ImagePackagePicture& p = version == 0 ? images[i].first : images[i].second;
            const size_t at = f.size();
            // Taken before the resize, so it is where this picture's header starts. Image 1,
            // version 1 has its slot at index + 12.
            Put32(f, index + 8 * i + 4 * version, at);
            f.resize(at + kImagePackageImageHeaderSize + 2 * p.pixels.size(), 0);
            Put16(f, at + 6, p.width);
            Put16(f, at + 8, p.height);
            Put32(f, at + 12, 2 * p.pixels.size());
            for (size_t k = 0; k < p.pixels.size(); ++k) Put16(f, at + kImagePackageImageHeaderSize + 2 * k, p.pixels[k]);
        }
    }
    // Written last, when the size is final; AddPackage refuses a file whose stored size differs
    // from its real one.
    Put32(f, 4, f.size());
    return f;
}

// The fixed-size span guarantees enough bytes, so the reads need no length check. raw keeps the
// whole header, including bytes that no field decodes. The offsets must match those written by
// EncodeImagePackage.
ImagePackageHeader ImagePackageHeader::Parse(std::span<const uint8_t, kImagePackageHeaderSize> b) {
    ImagePackageHeader h;
    std::memcpy(h.raw.data(), b.data(), kImagePackageHeaderSize);
    h.magic = Le16(b.data());
    h.key = Le16(b.data() + 2);
    h.fileSize = Le32(b.data() + 4);
    h.nameOffset = Le16(b.data() + 16);
    h.indexOffset = Le16(b.data() + 18);
    h.imageCount = Le16(b.data() + 20);
    return h;
}

ImagePackageImageHeader ImagePackageImageHeader::Parse(
    std::span<const uint8_t, kImagePackageImageHeaderSize> b) {
    ImagePackageImageHeader h;
    std::memcpy(h.raw.data(), b.data(), kImagePackageImageHeaderSize);
    h.width = Le16(b.data() + 6);
    h.height = Le16(b.data() + 8);
    h.dataSize = Le32(b.data() + 12);
    return h;
}

bool CImagePackageList::AddPackage(const std::string& path) {
    FileReader file(path);
    if (!file.IsOpen() || file.Size() < kImagePackageHeaderSize) return false;
    std::array<uint8_t, kImagePackageHeaderSize> raw{};
    if (!file.ReadAt(0, raw.data(), raw.size())) return false;
    const ImagePackageHeader header = ImagePackageHeader::Parse(raw);
    // The exact size match also turns away a file that was cut short or had bytes added.
    if (header.magic != kImagePackageMagic || header.fileSize != file.Size()) return false;
    // The image index table must lie inside the file.
    if (uint64_t(header.indexOffset) + 8ull * header.imageCount > file.Size()) return false;
    if (header.nameOffset >= file.Size()) return false;
    // Keys are unique in the list: the package added first stays, and adding the same file again
    // fails here too.
    if (FindPackageByKey(header.key) >= 0) return false;
    char name[33] = {0};
    // Near the end of the file fewer than 32 bytes may be left, and ReadAt refuses a read that is
    // not complete.
    const size_t nameBytes = static_cast<size_t>(std::min<uint64_t>(32, file.Size() - header.nameOffset));
    if (!file.ReadAt(header.nameOffset, name, nameBytes)) return false;
    // The four vectors share one index, so they must grow together. Every check comes before this
    // point, so a refused file leaves the list as it was.
    m_headers.push_back(header);
    m_paths.push_back(path);
    m_names.emplace_back(name, strnlen(name, nameBytes));
    m_keys.push_back(header.key);
    return true;
}

// Compares the strings exactly, so another spelling of the same path is not found.
int CImagePackageList::FindPackageByPath(const std::string& path) const {
    for (size_t i = 0; i < m_paths.size(); ++i)
        if (m_paths[i] == path) return static_cast<int>(i);
    return -1;
}

int CImagePackageList::FindPackageByKey(uint32_t key) const {
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] == key) return static_cast<int>(i);
    return -1;
}

int CImagePackageList::GetPackageKey(const std::string& path) const {
    const int i = FindPackageByPath(path);
    // Keys are read from 16 bits, so -1 cannot be mistaken for one.
    return i < 0 ? -1 : static_cast<int>(m_keys[static_cast<size_t>(i)]);
}

bool CImagePackageList::ReadImageHeader(int package, int image, int version,
                                        ImagePackageImageHeader& header, uint64_t& pixelOffset) const {
    if (package < 0 || package >= GetPackageCount() || image < 0) return false;
    const ImagePackageHeader& ph = m_headers[static_cast<size_t>(package)];
    if (image >= ph.imageCount) return false;
    FileReader file(m_paths[static_cast<size_t>(package)]);
    if (!file.IsOpen()) return false;
    uint8_t slot[4];
    // Any version other than 0 picks the second offset. Image 2 with version 1 is read at
    // indexOffset + 16 + 4.
    const uint64_t slotAt = uint64_t(ph.indexOffset) + 8ull * static_cast<uint64_t>(image) + (version ? 4 : 0);
    if (!file.ReadAt(slotAt, slot, 4)) return false;
    const uint64_t at = Le32(slot);
    std::array<uint8_t, kImagePackageImageHeaderSize> raw{};
    if (!file.ReadAt(at, raw.data(), raw.size())) return false;
    // The outputs are set only after every read has succeeded, so a failure leaves the caller's
    // values alone.
    header = ImagePackageImageHeader::Parse(raw);
    pixelOffset = at + kImagePackageImageHeaderSize;
    return true;
}

ImagePackageImageHeader CImagePackageList::GetImageHeader(int package, int image, int version) const {
    ImagePackageImageHeader header;
    uint64_t offset = 0;
    if (!ReadImageHeader(package, image, version, header, offset)) return ImagePackageImageHeader{};
    return header;
}

bool CImagePackageList::DecodeImage(int package, int image, int /*bitsPerPixel*/, size_t rowStride,
                                    std::span<uint8_t> pixels, int version, int width,
                                    int height) const {
    ImagePackageImageHeader header;
    uint64_t offset = 0;
    if (!ReadImageHeader(package, image, version, header, offset)) return false;
    const uint32_t w = header.width, h = header.height;
    if (w == 0) return false;
    // The destination must be the picture the header describes.
    if (static_cast<int64_t>(w) != width || static_cast<int64_t>(h) != height) return false;
    // Every row needs a full stride in the buffer, the last one included. Dividing by h avoids an
    // overflowing product, and h is tested first because it may be 0.
    if (rowStride < size_t(w) * 3 || (h != 0 && pixels.size() / h < rowStride)) return false;
    // Computed in 64 bits: two sides of 65535 need more than 8 billion bytes. Stored data longer
    // than this is accepted and the rest ignored.
    const uint64_t need = uint64_t(w) * h * 2;
    if (header.dataSize < need) return false;
    FileReader file(m_paths[static_cast<size_t>(package)]);
    // The stored data size must fit the file; nothing is read otherwise.
    if (!file.IsOpen() || offset > file.Size() || header.dataSize > file.Size() - offset) return false;
    std::vector<uint8_t> row(size_t(w) * 2);
    for (uint32_t i = 0; i < h; ++i) {
        // A read failing part way returns false with the earlier rows already written, so the
        // caller must drop the picture.
        if (!file.ReadAt(offset + uint64_t(i) * w * 2, row.data(), row.size())) return false;
        // Stored rows run top first and the destination bottom first, so row 0 goes to the last
        // row. Stride bytes past 3 x w are not touched.
        uint8_t* dst = pixels.data() + rowStride * (h - 1 - i);
        for (uint32_t j = 0; j < w; ++j) {
            const uint32_t v = Le16(row.data() + 2 * size_t(j));
            // Blue, green, red order, with each channel's bits at the top of its byte: 0xFFFF
            // gives 248, 252, 248.
            dst[3 * j] = static_cast<uint8_t>((v & 0x1F) << 3);
            dst[3 * j + 1] = static_cast<uint8_t>(((v >> 5) & 0x3F) << 2);
            dst[3 * j + 2] = static_cast<uint8_t>(((v >> 11) & 0x1F) << 3);
        }
    }
    return true;
}

bool CImagePackageList::DecodeImage(int package, int image, Picture& picture, int version) const {
    const ImagePackageImageHeader header = GetImageHeader(package, image, version);
    if (header.width == 0 || !picture.Create(header.width, header.height)) return false;
    // Reads the header a second time and compares it with the size used for Create, so a file
    // changed in between to another picture size is refused.
    return DecodeImage(package, image, 24, picture.Stride(),
                       std::span<uint8_t>(picture.Bits(), picture.BitsSize()), version, header.width,
                       header.height);
}

} // namespace orvix
