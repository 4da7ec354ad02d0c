#include "orvix/files/resource_source.h"

#include <cstring>

#include "orvix/model/file_path.h"
#include "orvix/render/container.h"
#include "platform/file_io.h"
#include "platform/picture.h"
#include "platform/text_encoding.h"

namespace orvix {

namespace {

// The movie tool's files begin with "kmv" 0x01 and then their own length
// as a u32; the movie dialog refuses a file whose length field differs.
constexpr uint8_t kMovieMagic[4] = {'k', 'm', 'v', 0x01};

bool HasExtensionKif(const std::string& path) {
    std::string ext = CFilePath(path).GetExtension();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == ".kif";
}

}  // namespace

bool LooksLikeGif(std::span<const uint8_t> data) {
    return data.size() >= 6 &&
           (std::memcmp(data.data(), "GIF87a", 6) == 0 || std::memcmp(data.data(), "GIF89a", 6) == 0);
}

bool LooksLikeMovie(std::span<const uint8_t> data) {
    if (data.size() < 8 || std::memcmp(data.data(), kMovieMagic, 4) != 0) return false;
    uint32_t length = static_cast<uint32_t>(data[4]) | static_cast<uint32_t>(data[5]) << 8 |
                      static_cast<uint32_t>(data[6]) << 16 | static_cast<uint32_t>(data[7]) << 24;
    return length == data.size();
}

bool FileResourceSource::Embeds(const ResourceKey& key) {
    if (key.kind == ResourceKind::Picture || key.path.empty()) {
        EmbeddedResource ignored;
        return Load(key, ignored);
    }
    const std::string local = CFilePath::ToNative(Cp949ToUtf8(key.path));
    std::vector<uint8_t> head;
    uint64_t length = 0;
    if (!ReadFileHead(local, head, 8, length) || length > UINT32_MAX) return false;
    if (key.kind == ResourceKind::Movie)  // kept, reported when its length field disagrees
        return head.size() >= 8 && std::memcmp(head.data(), kMovieMagic, 4) == 0;
    if (LooksLikeGif(head)) return true;
    EmbeddedResource ignored;
    return Load(key, ignored);
}

bool FileResourceSource::Load(const ResourceKey& key, EmbeddedResource& res) {
    if (key.path.empty()) return false;
    const std::string local = CFilePath::ToNative(Cp949ToUtf8(key.path));
    if (!CFilePath(local).FileExists()) return false;

    res = EmbeddedResource{};
    switch (key.kind) {
    case ResourceKind::Animation: {
        // A resource's length is a 32-bit field of the file.
        if (!ReadWholeFile(local, res.data, UINT32_MAX)) return false;
        if (LooksLikeGif(res.data)) return true;
        // Another multi-frame picture (a TIFF, say) is still the user's
        // animation: kept as read, and the writer reports it. Anything that
        // is no picture at all stays out of the file.
        Picture picture;
        if (!picture.Load(local) || !picture.IsValid()) return false;
        res.unchecked = true;
        return true;
    }
    case ResourceKind::Movie:
        if (!ReadWholeFile(local, res.data, UINT32_MAX)) return false;
        if (LooksLikeMovie(res.data)) return true;
        // A movie whose length field disagrees with the file is kept as read
        // (a file opened and saved again must not lose it) and reported.
        if (res.data.size() < 8 || std::memcmp(res.data.data(), kMovieMagic, 4) != 0) return false;
        res.unchecked = true;
        return true;
    case ResourceKind::Picture:
        break;
    }

    if (HasExtensionKif(key.path)) {
        // Stored packed as it is; unpacked only to learn the picture's size.
        if (!ReadWholeFile(local, res.data, kMaxPictureFileBytes)) return false;
        std::vector<uint8_t> bmp;
        if (InflateContainer(res.data, bmp) < 0) return false;
        Picture picture;
        if (!picture.DecodeBmp(bmp)) return false;
        res.width = static_cast<uint16_t>(picture.Width());
        res.height = static_cast<uint16_t>(picture.Height());
        return true;
    }

    Picture picture;
    if (!picture.Load(local) || !picture.IsValid() || picture.Width() > 0xFFFF || picture.Height() > 0xFFFF)
        return false;
    res.width = static_cast<uint16_t>(picture.Width());
    res.height = static_cast<uint16_t>(picture.Height());
    res.data = picture.PackedDib();
    if (res.data.empty()) return false;
    return true;
}

}  // namespace orvix
