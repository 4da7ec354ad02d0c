// Built-in image packages (".kep"): numbered 16-bit pictures, each stored in
// two versions (the first for the simulator and board data, the second for
// the editor's previews). The list is filled once at start-up and only read
// afterwards; every read opens the package file itself, so several threads
// may read at the same time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orvix {

class Picture;

constexpr uint16_t kImagePackageMagic = 345;
constexpr size_t kImagePackageHeaderSize = 32;
constexpr size_t kImagePackageImageHeaderSize = 16;

// The first 32 bytes of a package file, little-endian.
struct ImagePackageHeader {
    std::array<uint8_t, kImagePackageHeaderSize> raw{};
    uint16_t magic = 0;
    uint16_t key = 0;
    uint32_t fileSize = 0;
    uint16_t nameOffset = 0;
    uint16_t indexOffset = 0;
    uint16_t imageCount = 0;

    static ImagePackageHeader Parse(std::span<const uint8_t, kImagePackageHeaderSize> bytes);
    std::array<uint8_t, kImagePackageHeaderSize> Serialize() const { return raw; }
};

// The 16 bytes in front of each image's pixels.
struct ImagePackageImageHeader {
    std::array<uint8_t, kImagePackageImageHeaderSize> raw{};
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t dataSize = 0;

    static ImagePackageImageHeader Parse(std::span<const uint8_t, kImagePackageImageHeaderSize> bytes);
};

// One picture of a package as it is written: width x height 16-bit pixels
// (RGB 5-6-5), top row first.
struct ImagePackagePicture {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint16_t> pixels;
};

// The bytes of a package file: header, name, index table, then per image
// its first and its second version. Empty when the package cannot be
// written in the format: a name longer than 32 bytes or holding a 0 byte,
// no image or more than 65535, a picture whose pixels are not width x
// height or whose width is 0, offsets past 16 bits (name, table) or the
// file past 32.
std::vector<uint8_t> EncodeImagePackage(
    uint16_t key, const std::string& name,
    const std::vector<std::pair<ImagePackagePicture, ImagePackagePicture>>& images);

class CImagePackageList {
public:
    CImagePackageList() = default;
    virtual ~CImagePackageList() = default;

    // Adds a package when the file opens, holds at least the 32-byte header,
    // has magic 345 and a stored size equal to its own, its name and image
    // index table lie inside it, and no loaded package has its key.
    // Otherwise returns false and changes nothing.
    bool AddPackage(const std::string& path);

    int GetPackageCount() const { return static_cast<int>(m_paths.size()); }
    // Index of the first package with exactly this path (byte-wise), -1 if none.
    int FindPackageByPath(const std::string& path) const;
    int FindPackageByKey(uint32_t key) const;
    // Key of the first package with this path, -1 when none.
    int GetPackageKey(const std::string& path) const;

    const std::string& GetPackagePath(int index) const { return m_paths.at(static_cast<size_t>(index)); }
    const std::string& GetPackageName(int index) const { return m_names.at(static_cast<size_t>(index)); }
    const ImagePackageHeader& GetPackageHeader(int index) const { return m_headers.at(static_cast<size_t>(index)); }

    // Header of an image (version 0 the first, 1 the second). All zero when
    // an index is out of range, the file cannot be read or the image header
    // does not lie inside the file.
    ImagePackageImageHeader GetImageHeader(int package, int image, int version) const;

    // Decodes an image into a bottom-up 24-bit picture of `width` x `height`
    // whose rows are `rowStride` bytes apart in `pixels`. Returns false when
    // an index is out of range, the file cannot be read, the image's width is
    // 0, its pixel data are shorter than width x height x 2 or do not lie in
    // the file, or the destination does not match the header (size, stride,
    // buffer length). `bitsPerPixel` is not used (callers pass 24).
    bool DecodeImage(int package, int image, int bitsPerPixel, size_t rowStride,
                     std::span<uint8_t> pixels, int version, int width, int height) const;
    // Convenience: creates `picture` from the image's header and decodes into it.
    bool DecodeImage(int package, int image, Picture& picture, int version) const;

private:
    bool ReadImageHeader(int package, int image, int version, ImagePackageImageHeader& header,
                         uint64_t& pixelOffset) const;

    std::vector<ImagePackageHeader> m_headers;
    std::vector<std::string> m_paths;
    std::vector<std::string> m_names;
    std::vector<uint32_t> m_keys;
};

} // namespace orvix
