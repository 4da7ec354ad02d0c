/*
 * Turns scenario items into the records a board reads and checks the header values of the pictures
 * they show. An item takes one of two ways: those IsBoardPixelItem accepts carry a reference
 * started by MakeResourceRef, which the caller numbers, while the others have their payload
 * written by WriteBoardPayload. MakeBoardPictureHeader maps the board's format, checks every size
 * against its field and fills the header only when all of them fit. No function here keeps state
 * between calls.
 */
#include "orvix/compiler/board_data.h"

#include "orvix/render/image_format.h"
#include "orvix/model/scenario_format.h"
#include "platform/reasons.h"
#include "zalp/zalp_crc32.h"

#include <limits>

namespace orvix {

bool IsBoardPixelItem(uint16_t type) {
    switch (type) {
    case ITEM_IMAGE: case ITEM_CHAR_LINE: case ITEM_BUILTIN_IMAGE: case ITEM_TEXT: case ITEM_RTF:
    case ITEM_ANIMATION: case ITEM_MOVIE: return true;
    default: return false;
    }
}

bool IsBoardItemType(uint16_t type) { return IsKnownItemType(type); }

void BoardItemHeader(const ScenarioItem& item, uint16_t& type, uint16_t& subCount) {
    if (item.type == ITEM_TEXT || item.type == ITEM_RTF) {
        type = ITEM_IMAGE;
        subCount = 1;
    } else {
        type = item.type;
        subCount = item.subCount;
    }
}

BoardResourceRef MakeResourceRef(const ScenarioItem& item) {
    BoardResourceRef ref;
    // An item without images gets a default entry, since front() on an empty vector is undefined.
    const ImageFileEntry first = item.images.empty() ? ImageFileEntry{} : item.images.front();
    switch (item.type) {
    case ITEM_TEXT:
    case ITEM_RTF: ref.attribute = 1; break;
    case ITEM_CHAR_LINE:
        ref.attribute = 1;
        ref.option = first.option;
        ref.option2 = first.option2;
        break;
    case ITEM_MOVIE:
        ref.refKind = REF_MOVIE;
        ref.option = static_cast<uint8_t>(item.tail.repeatCount);
        break;
    case ITEM_ANIMATION:
        ref.refKind = REF_ANIMATION;
        [[fallthrough]];
    // Animations arrive here too, so they differ from still images only in refKind.
    default:
        ref.attribute = first.attribute;
        ref.option = first.option;
        ref.option2 = first.option2;
        break;
    }
    return ref;
}

bool WriteBoardPayload(ByteWriter& w, const ScenarioItem& item, std::span<const ScenarioItem> following) {
    switch (item.type) {
    case ITEM_TIME_SCHEDULE: {
        // The board ends a schedule where the next one starts.
        HourlyBlock block = item.hourly;
        // Stays in place when no later schedule follows.
        block.endTime = kScheduleOpenEnd;
        // Only the nearest later schedule counts: with starts 800, 1200 and 1500 in scenario
        // order, the first one ends at 1200.
        for (const ScenarioItem& next : following) {
            if (next.type == ITEM_TIME_SCHEDULE) {
                block.endTime = static_cast<uint16_t>(next.hourly.startTime);
                break;
            }
        }
        WriteHourly(w, block);
        return true;
    }
    case ITEM_ANNUAL_SCHEDULE: return WriteAnnual(w, item.annual, item.annualDays);
    case ITEM_TAB:
        for (uint8_t i = 0; i < 16; ++i) w.u8(i);
        return true;
    default: {
        FieldWriter io(w);
        return FixedBlockFields(io, item);
    }
    }
}

uint16_t BoardDataFormat(uint16_t boardFormat) {
    return boardFormat == IMAGE_FORMAT_FULL_COLOR24 ? uint16_t(IMAGE_FORMAT_HIGH_FULL_COLOR) : boardFormat;
}

bool MakeBoardPictureHeader(uint16_t boardFormat, uint64_t width, uint64_t height, uint32_t frames,
                            uint32_t delay, bool movie, BoardImageHeader& header, std::string& why) {
    const uint16_t format = BoardDataFormat(boardFormat);
    if (!IsKnownImageFormat(format)) {
        // Names the format the caller passed, not the one it was mapped to.
        why = ReasonText(Reason::UnknownImageFormat, {boardFormat});
        return false;
    }
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) {
        why = ReasonText(Reason::PictureSizeOutside, {width, height});
        return false;
    }
    if (frames < 1 || frames > kMaxBoardFrames || delay > kMaxBoardDelay) {
        why = ReasonText(Reason::FramesOutOfRange);
        return false;
    }
    const uint64_t bytesPerRow = ImageFormatBytesPerRow(format, static_cast<uint32_t>(width));
    // Height times frames stays below 2^28 after the checks above, which leaves 36 bits for the
    // row's bytes before this product could wrap.
    const uint64_t dataSize = bytesPerRow * height * frames;
    if (bytesPerRow > 0xFFFF) {
        // The header gives a row's bytes in 16 bits: the widest picture is
        // the one whose row still fits them.
        uint32_t widest = 1;
        // Tries ever smaller steps and keeps those that still fit. At 3 bytes per pixel without
        // padding it ends at 21845, whose row is exactly 65535 bytes.
        for (uint32_t step = 0x8000; step; step >>= 1)
            if (ImageFormatBytesPerRow(format, widest + step) <= 0xFFFF) widest += step;
        why = ReasonText(Reason::PictureTooWideForFormat, {width, widest});
        return false;
    }
    if (dataSize > std::numeric_limits<uint32_t>::max()) {
        why = ReasonText(Reason::PictureDataTooLarge, {dataSize});
        return false;
    }
    header.kind = movie ? RESOURCE_KIND_MOVIE : (frames > 1 ? RESOURCE_KIND_RAW : RESOURCE_KIND_PICTURE);
    header.format = format;
    // Frames take the low 12 bits and the delay the top 4: 30 frames with delay 5 give 0x501E. The
    // range check above keeps either from spilling into the other.
    header.timing = static_cast<uint16_t>((frames & 0x0FFF) | (delay << 12));
    header.width = static_cast<uint16_t>(width);
    header.height = static_cast<uint16_t>(height);
    header.bytesPerRow = static_cast<uint16_t>(bytesPerRow);
    header.dataSize = static_cast<uint32_t>(dataSize);
    return true;
}

uint32_t Crc32(const uint8_t* data, size_t length) { return zalp::Crc32Update(0, data, length); }

} // namespace orvix
