// The picture side of the thumbnail lists, without windows: which files of
// a folder are listed, how each is decoded (movie preview frames, the
// program's compressed pictures, ordinary picture files) and how a
// thumbnail canvas is drawn. Safe to run on a worker thread: nothing here
// has shared state.
#pragma once

#include "platform/picture.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvix {

// The extensions (lower case, with their dot) of the picture files the
// editor takes: the program's own kinds first, then every other kind the
// picture layer reads. The picture file dialog offers them and the
// thumbnail lists show them.
const std::vector<std::string>& PictureFileExtensions();

// Names in the order a file manager lists a folder by name: letters
// without regard to case, runs of digits by their value ("p2" before
// "p10"); names equal so are ordered by their bytes.
bool PictureNameLess(const std::string& a, const std::string& b);

// The picture and movie files of `folder` (a trailing separator or none),
// names as the file system gives their bytes, sorted by PictureNameLess.
// Hidden entries (names starting with '.'), folders and anything but the
// picture kinds and ".kmv" (any case) are left out. False and no names
// when the folder cannot be listed.
bool ScanPictureFolder(const std::string& folder, std::vector<std::string>& names);

// The first frame of a movie file ("kmv\1" magic; u32 frame offset at 32;
// at that offset a 16-byte header with u16 width at 6, u16 height at 8 and
// u32 size at 12, then 5-6-5 pixels, top row first). Decoded only when the
// frame lies inside the file and holds width x height x 2 bytes.
bool DecodeMovieFrame(std::span<const uint8_t> file, Picture& out);

// A compressed picture (".kif"): the container unpacked and its BMP decoded,
// then jittered by 2 pixels as the list shows it.
bool DecodeCompressedPicture(std::span<const uint8_t> file, Picture& out);

// Moves every pixel to a neighbour at most `radius` away, from a fixed
// seed so the same picture always looks the same.
void JitterPicture(Picture& picture, int radius);

// The most a thumbnail reads of a ".kif" file, or of the first frame of a
// movie (its pixels): 64 MiB, as the picture checks take.
inline constexpr uint64_t kMaxThumbnailFileBytes = uint64_t(64) << 20;

// Reads and decodes one listed file by its extension; false for a file
// that cannot be read or decoded (it then gets no thumbnail). Of a movie
// only the head and the first frame are read.
bool LoadThumbnailPicture(const std::string& path, Picture& out);

// The 48 x 48 picture behind every thumbnail: a light frame on white.
Picture ThumbnailPlaceholder();

// The thumbnail canvas of innerW x innerH: the placeholder (when valid)
// stretched over it, the picture fitted (never enlarged) and centred on it,
// nearest-pixel resampled.
Picture MakeThumbnailCanvas(const Picture& picture, const Picture* placeholder, int innerW, int innerH);

} // namespace orvix
