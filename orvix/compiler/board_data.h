// The records of board data: the information block, the reference a pixel
// item carries, the payload of every item type, the picture header values,
// and the CRC-32 of item board files. One codec per record, shared by the
// single container, item-file mode and the SD-card output.
#pragma once

#include "orvix/model/scenario_item.h"
#include "orvix/render/board_image.h"
#include "platform/record_fields.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace orvix {

inline constexpr uint16_t kBoardInfoConstant = 100;
inline constexpr size_t kBoardInfoBlockBytes = 8;
inline constexpr size_t kBoardResourceRefBytes = 8;
inline constexpr uint16_t kScheduleOpenEnd = 9999;
inline constexpr uint32_t kMaxBoardFrames = 4095;
inline constexpr uint32_t kMaxBoardDelay = 15;

// u16 100, u16 item count, u32 0.
struct BoardInfoBlock {
    uint16_t constant = kBoardInfoConstant;
    uint16_t itemCount = 0;
    uint32_t zero = 0;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.constant, v.itemCount, v.zero); }
    void Write(ByteWriter& w) const { WriteFields(w, *this); }
};
static_assert(FieldBytes<BoardInfoBlock>() == kBoardInfoBlockBytes);

enum BoardRefKind : uint8_t { REF_STILL = 0, REF_ANIMATION = 1, REF_MOVIE = 2 };

// The 8-byte reference of a pixel item to the picture the board shows.
struct BoardResourceRef {
    uint8_t attribute = 0;
    uint8_t refKind = REF_STILL;
    uint16_t resourceNumber = 0;  // resource index, item-file number or SD file number
    uint16_t reserved = 0;
    uint8_t option = 0;
    uint8_t option2 = 0;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) {
        io(v.attribute, v.refKind, v.resourceNumber, v.reserved, v.option, v.option2);
    }
    void Write(ByteWriter& w) const { WriteFields(w, *this); }
    bool operator==(const BoardResourceRef&) const = default;
};
static_assert(FieldBytes<BoardResourceRef>() == kBoardResourceRefBytes);

// Items that carry a BoardResourceRef instead of a payload of their own.
bool IsBoardPixelItem(uint16_t type);
// Types the board data define a payload for.
bool IsBoardItemType(uint16_t type);
// The item header as the board sees it: texts and rich texts are one-picture
// image items.
void BoardItemHeader(const ScenarioItem& item, uint16_t& type, uint16_t& subCount);
// The reference values an item's kind gives (number 0; the caller numbers).
BoardResourceRef MakeResourceRef(const ScenarioItem& item);

// The payload of a non-pixel item. `following` are the items after it in
// scenario order (an hourly schedule ends where the next one starts). False
// for pixel items and unknown types (nothing written).
bool WriteBoardPayload(ByteWriter& w, const ScenarioItem& item, std::span<const ScenarioItem> following);

// The format a board receives: FullColor24Bit boards get HighFullColor.
uint16_t BoardDataFormat(uint16_t boardFormat);

// Fills a picture header with board values. Sizes are taken in 64 bits: a
// side above 65535 or a data size beyond 32 bits is refused (false, `why`
// says so) rather than written cut. `frames` 1-4095, `delay` 0-15.
bool MakeBoardPictureHeader(uint16_t boardFormat, uint64_t width, uint64_t height, uint32_t frames,
                            uint32_t delay, bool movie, BoardImageHeader& header, std::string& why);

// CRC-32 of ISO-HDLC / zlib ("123456789" -> 0xCBF43926).
uint32_t Crc32(const uint8_t* data, size_t length);

} // namespace orvix
