#include "orvix/render/simulation_items.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "orvix/render/effect_context.h"
#include "platform/picture.h"
#include "platform/text_encoding.h"

namespace orvix {

namespace {

// 1: takes display time; 0: passed over; -1: unknown.
int TimedKind(uint16_t type) {
    switch (type) {
    case ITEM_WAIT:
    case ITEM_EFFECT:
    case ITEM_ANIMATION:
    case ITEM_CLOCK:
    case ITEM_REGION_EFFECT:
    case ITEM_NO_ACCIDENT:
    case ITEM_DDAY:
    case ITEM_DEPT_NO_ACCIDENT:
    case ITEM_MOVIE:
        return 1;
    case ITEM_IMAGE:
    case ITEM_CHAR_LINE:
    case ITEM_BUILTIN_IMAGE:
    case ITEM_COLOR:
    case ITEM_REGION:
    case ITEM_TEXT:
    case ITEM_RTF:
    case ITEM_TIME_SCHEDULE:
    case ITEM_TAB:
    case ITEM_EXTERNAL_INFO:
    case ITEM_BRIGHTNESS:
    case ITEM_KEY_ID:
    case ITEM_DATE_SCHEDULE:
    case ITEM_ANNUAL_SCHEDULE:
    case ITEM_EXTERNAL_OUTPUT:
        return 0;
    default:
        return -1;
    }
}

// A path as items keep it (CP949, either separator) as this system opens it.
std::string LocalPath(const std::string& stored) {
    std::string path = Cp949ToUtf8(stored);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool HasKifExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == "kif";
}

}  // namespace

int CountTimedItems(const std::vector<ScenarioItem>& items, int start) {
    const int n = int(items.size());
    if (n == 0) return 0;
    if (start < 0 || start >= n) start = 0;
    int count = 0;
    for (int k = 0; k < n; ++k) {
        const int kind = TimedKind(items[size_t((start + k) % n)].type);
        if (kind < 0) return -1;
        count += kind;
    }
    return count;
}

ItemRegion FitRegionToBoard(ItemRegion r, int boardWidth, int boardHeight) {
    boardWidth = std::clamp(boardWidth, 1, kEffectMaxSide);
    boardHeight = std::clamp(boardHeight, 1, kEffectMaxSide);
    int x = r.x, y = r.y, w = r.width, h = r.height;
    if (x >= boardWidth) x = 0;
    if (y >= boardHeight) y = 0;
    if (w >= boardWidth) w = boardWidth;
    if (h >= boardHeight) h = boardHeight;
    if (x + w > boardWidth) w = boardWidth - x;
    if (y + h > boardHeight) h = boardHeight - y;
    // An empty region would make empty buffers: take the rest of the board.
    if (w <= 0) w = boardWidth - x;
    if (h <= 0) h = boardHeight - y;
    return ItemRegion{uint16_t(x), uint16_t(y), uint16_t(w), uint16_t(h)};
}

SimulationPicture RenderSimulationPicture(const ScenarioItem& item, uint16_t format, int regionWidth,
                                          int regionHeight, BoardImage& out) {
    SimulationPicture result;
    if (!IsKnownImageFormat(format)) return result;
    Picture picture;
    switch (item.type) {
    case ITEM_COLOR: {
        if (regionWidth <= 0 || regionHeight <= 0 || regionWidth > kEffectMaxSide ||
            regionHeight > kEffectMaxSide)
            return result;
        if (!picture.Create(uint32_t(regionWidth), uint32_t(regionHeight))) return result;
        for (uint32_t y = 0; y < picture.Height(); ++y) {
            uint8_t* row = picture.RowFromTop(y);
            for (uint32_t x = 0; x < picture.Width(); ++x) {
                row[3 * x] = item.color.blue;
                row[3 * x + 1] = item.color.green;
                row[3 * x + 2] = item.color.red;
            }
        }
        break;
    }
    case ITEM_IMAGE: {
        if (item.images.empty()) return result;
        const ImageFileEntry& entry = item.images.front();
        // Packed ".kif" pictures need the container reader.
        if (HasKifExtension(entry.name)) return result;
        if (!picture.Load(LocalPath(entry.path))) return result;
        break;
    }
    default:
        return result;
    }
    if (picture.Width() > uint32_t(kEffectMaxSide) || picture.Height() > uint32_t(kEffectMaxSide))
        return result;
    if (!MakeBoardImage(format, picture.Bits(), uint16_t(picture.Width()), uint16_t(picture.Height()),
                        picture.Stride(), true, out))
        return result;
    result.made = true;
    return result;
}

}  // namespace orvix
