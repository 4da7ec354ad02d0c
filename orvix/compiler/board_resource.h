// One picture a compile renders for the board (a resource), where its
// pixels come from, and the one procedure that turns it into a board
// picture: header and packed frames. The single container, the item board
// files and the SD-card output all render through RenderBoardResource.
#pragma once

#include "orvix/compiler/compile_render.h"
#include "orvix/render/board_image.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace orvix {

class CImagePackageList;

enum BoardResourceKind : int {
    RES_PICTURE = 1,  // a picture file, also a character line's saved picture
    RES_BUILTIN = 3,
    RES_TEXT = 64,
    RES_RTF = 128,
    RES_ANIMATION = 256,
    RES_MOVIE = 0x4400,
};

inline constexpr size_t kMovieHeadBytes = 32;
inline constexpr size_t kMovieFrameHeadBytes = 16;

struct BoardResource {
    int kind = RES_PICTURE;
    std::string key;   // source path; built-ins: the package file name; texts: background or ""
    std::string text;  // texts: the RTF source
    uint32_t backColor = 0;
    int topOffset = 0;
    int lineSpacing = 0;
    int charWidthPercent = 0;
    int minWidth = 0;   // built-ins: the picture's type in its package
    int minHeight = 0;  // built-ins: the picture's code in its package
    std::array<uint8_t, 4> textBytes{};  // fitToScreen, 2 reserved, smoothing
    uint32_t textExtra = 0;
    uint32_t shadowColor = 0;
    std::vector<uint32_t> tabs;  // texts: the 256 tab positions in force
    std::string boardFilePath;   // item-file mode
    std::string packedFilePath;  // item-file mode
    int fileNumber = 0;          // item-file mode
    uint16_t imageFormat = 0;    // item-file mode
    std::array<uint8_t, kMovieHeadBytes> movieHeader{};
    size_t itemIndex = 0;  // the item that added it, for messages
};

// Where pictures come from besides their own files.
struct PictureSources {
    const CImagePackageList* imagePackages = nullptr;
    std::string imagePackageDir;  // ends in a separator
    ICompileTextRenderer* textRenderer = nullptr;
    // How a failure names a source file the user did not choose by that
    // path: the copy a scenario reader wrote of an embedded file is named
    // by the embedded file ("embedded file 2 (logo.bmp)"). Empty answer, or
    // none set: the path itself.
    std::function<std::string(const std::string& path)> shownName;
};

// The file an item's path names on this computer: items hold their paths
// in the Korean code page, with "\\" or "/" between folders, while files
// are opened and the compile's keys are kept by their local names.
std::string ItemSourceFile(const std::string& itemPath);

// A failure's text with the source file `path` named as the user knows it
// (PictureSources::shownName) wherever the text gives the path.
std::string WithShownSource(const std::string& path, const PictureSources& sources, std::string text);

// The fields of a movie file's head that the compile reads.
struct MovieHead {
    uint32_t width = 0, height = 0, tableOffset = 0, frameCount = 0;
    uint16_t frameTime = 0;
};
MovieHead ParseMovieHead(const std::array<uint8_t, kMovieHeadBytes>& head);
// Frames and delay the board gets for a movie.
uint32_t MovieBoardFrames(const MovieHead& head);
uint32_t MovieBoardDelay(const MovieHead& head);
// Frames and delay the board gets for an animation: at most 4095 frames;
// a delay of 1-15 as it is, above 15 is 15, 0 or less is 1.
uint32_t AnimationBoardFrames(size_t frames);
uint32_t AnimationBoardDelay(long delay);

// What a render found beyond the header: the frames packed one after the
// other, and the source's own frame delay in hundredths of a second (item
// files keep that unit; 0 for stills).
struct RenderDetail {
    uint32_t frames = 1;
    uint32_t delayHundredths = 0;
};

// Renders a resource for a board of `boardFormat`: fills `header` and packs
// every frame into `pixels` (exactly header.dataSize bytes). `afterFrame`
// runs after every frame and stops the work when it returns false (cancel).
// False with `why` on any failure; `why` empty means cancelled.
bool RenderBoardResource(const BoardResource& res, uint16_t boardFormat, const PictureSources& sources,
                         BoardImageHeader& header, std::vector<uint8_t>& pixels,
                         const std::function<bool()>& afterFrame, std::string& why,
                         RenderDetail* detail = nullptr);

// Where a render's packed pixels go piece by piece instead of into one
// buffer: `header` once, before any pixels (may be empty), then `pixels`
// with the frames in order, together exactly header.dataSize bytes. A
// false from either ends the render (with an empty `why`: the sink knows
// why it refused). Pieces hold whole frames, unless the sink takes pieces
// of whole rows (`takesRows`).
struct PixelSink {
    std::function<bool(const BoardImageHeader&)> header;
    std::function<bool(std::span<const uint8_t>)> pixels;
    bool takesRows = false;
};
// A movie's frames, and a picture's rows where the sink takes them, are
// handed on in pieces of about this many bytes.
inline constexpr size_t kMoviePieceBytes = size_t(1) << 20;

// RenderBoardResource into a sink: a movie in pieces of whole frames, so
// its size never decides the memory a compile takes; any other resource
// frame by frame, or in pieces of about kMoviePieceBytes of whole rows
// where the sink takes them, so that only the decoded picture is held whole.
bool RenderBoardResourceTo(const BoardResource& res, uint16_t boardFormat, const PictureSources& sources,
                           const PixelSink& sink, const std::function<bool()>& afterFrame, std::string& why,
                           RenderDetail* detail = nullptr);

// The 24-bit picture of a still resource (picture, built-in, text); used by
// RenderBoardResource and by writers that need the picture itself.
bool LoadStillPicture(const BoardResource& res, const PictureSources& sources, Picture& out, std::string& why);

} // namespace orvix
