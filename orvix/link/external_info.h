// External information: values that boards of some application types show
// (weather, three counters, a price list, accident-free figures, air
// quality), read from a web address or a local file and held for the
// pushes. Headless; the main frame owns one CExternalInfo.
//
// Sources are XML or HTML, walked element by element in document order
// through libxml2 (source_elements.h: recover mode, nothing fetched, no
// entity expanded); a price list is JSON, read by nlohmann-json's event
// parser; the local counters file is one line of numbers. Keywords and
// element names are compared in lower case (single-byte letters only) and
// in UTF-8, so Korean keywords match whether the source was UTF-8 or CP949.
// Strings that go to a board field are CP949, cut at a character boundary.
#pragma once

#include "orvix/model/price_item.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvix {

// One department of the accident-free block (32 bytes on the wire).
struct ExtDeptRecord {
    static constexpr size_t kSize = 32;
    static constexpr size_t kNameBytes = 22;  // 21 characters and a zero
    uint16_t id = 0;
    std::array<uint8_t, kNameBytes> name{};
    uint16_t targetDays = 0;
    uint16_t achievedDays = 0;
    uint16_t rate = 0;
    uint16_t remainingDays = 0;
    bool operator==(const ExtDeptRecord&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) {
        io(v.id, v.name, v.targetDays, v.achievedDays, v.rate, v.remainingDays);
    }
};

// The accident-free block of application type 4 (1560 bytes).
struct ExtNoAccidentBlock {
    static constexpr size_t kSize = 1560;
    static constexpr int kMaxDepartments = 48;
    uint32_t targetManHours = 0;
    uint32_t resultManHours = 0;
    uint32_t startDate = 0;
    uint32_t resultDate = 0;
    uint16_t rateManHours = 0;
    uint16_t deptCount = 0;
    uint32_t planDate = 0;
    std::array<ExtDeptRecord, kMaxDepartments> departments{};
    bool operator==(const ExtNoAccidentBlock&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) {
        io(v.targetManHours, v.resultManHours, v.startDate, v.resultDate, v.rateManHours, v.deptCount, v.planDate,
           v.departments);
    }
};

// Air-quality readings of application type 6: twelve 8-byte slots, each the
// source's text as it stood, zero-terminated (96 bytes).
struct AirQualityBlock {
    static constexpr size_t kSize = 96;
    static constexpr size_t kSlotBytes = 8;
    std::array<uint8_t, kSize> bytes{};
    // The text of a slot (up to its zero).
    std::string Slot(int index) const;
    bool operator==(const AirQualityBlock&) const = default;
};

// The scale of a price by its decimal count (0 to 4).
inline constexpr std::array<int32_t, 5> PRICE_SCALES = {0, 10, 100, 1000, 10000};

// Codecs: one field list per record, walked by both. PriceItem
// (orvix/model/price_item.h) has its own.
std::vector<uint8_t> EncodeExtNoAccidentBlock(const ExtNoAccidentBlock& block);
bool DecodeExtNoAccidentBlock(std::span<const uint8_t> bytes, ExtNoAccidentBlock& block);
std::vector<uint8_t> EncodeExtDeptRecord(const ExtDeptRecord& record);
bool DecodeExtDeptRecord(std::span<const uint8_t> bytes, ExtDeptRecord& record);

// The digits of `text` in order as a decimal number (every other character
// passed over), saturating at INT32_MAX.
int ParseDigits(std::string_view text);
// UTF-8 to CP949 into `dest` of `size` bytes: at most size - 1 bytes, cut at
// a character boundary, and a zero. Returns the bytes stored.
int Utf8ToAnsi(std::string_view text, uint8_t* dest, int size);

// Keyword finders: the index of the first equal entry, else -1 (the
// weather finder gives 100 + index for the counter keywords).
int FindWeatherKeyword(std::string_view token);
int FindSumKeyword(std::string_view token);
int FindSectionKeyword(std::string_view token);
int FindManHourKeyword(std::string_view token);
int FindDayCountKeyword(std::string_view token);  // UTF-8 keywords
int FindAirKeyword(std::string_view token);
// The slot of an air keyword index.
int AirSlotOfKeyword(int index);

// The values the main frame holds for the run.
struct ExternalValues {
    int m_bCounterMode = 0;
    ExtNoAccidentBlock m_extBlock;
    uint32_t m_nWeatherFlags = 0;
    int16_t m_nTempF = 0;
    int16_t m_nTempC = 0;
    int16_t m_nHumidity = 0;
    uint32_t m_nCounterFlags = 0;
    int32_t m_nCounterTarget = 0;
    int32_t m_nCounterAchieved = 0;
    int32_t m_nCounterBegin = 0;
    AirQualityBlock m_airQuality;
    std::vector<PriceItem> m_priceItems;  // copied to g_priceItems by the frame
};

// Source kinds.
enum ExternalSourceKind : int { EXT_KIND_TEXT = 0, EXT_KIND_LOCAL = 1, EXT_KIND_PRICE = 2 };

// Parses `text` (a whole source) of `kind` for application type `appType`
// into `values`, as one fetch does (types other than 0, 4 and 6 read
// nothing; 4 and 6 replace their block whole). false when a price list is
// not JSON (the values stay as they were).
bool ParseExternalText(int appType, int kind, std::string_view text, ExternalValues& values);
// Replaces `items` with the price list of `text` (JSON: the items are the
// objects of its first array); false, `items` untouched, when it is not.
bool ParsePriceList(std::string_view text, std::vector<PriceItem>& items);
// The price list of a whole source: at most this many items are kept.
inline constexpr size_t kMaxPriceItems = 65535;
// The fields of one price item as read; applied together once the whole
// item is read, so their order does not matter.
struct PriceFields {
    std::string orgcode, price, diff;
    bool any = false;
};
// Takes one "key":"value" field of an item.
void ParsePriceField(std::string_view field, PriceFields& fields);
// The item of the fields: decimals from "diff" (at most 4; none scales by 1).
PriceItem MakePriceItem(const PriceFields& fields);

// A source names a local file when it is an absolute path or has no
// scheme; only http and https addresses are downloaded.
bool IsLocalSource(const std::string& source);

// Results of a fetch.
enum FetchResult : int {
    FETCH_NO_SOURCE = 0,        // no source, or the file or local copy cannot be opened
    FETCH_DOWNLOAD_FAILED = -1,
    FETCH_UNREADABLE = -2,
    // otherwise kind + 1
};

// The fetch: download (off the calling thread, which pumps meanwhile) or
// local file, kind, parse. One fetch at a time: a call during a fetch
// returns FETCH_NO_SOURCE and changes nothing.
class CExternalInfo {
public:
    ExternalValues m_values;
    // Pumps the caller's messages while a download runs (every 20 ms).
    std::function<void()> m_pump;
    // Downloads `url` to `path` (tests replace it; default libcurl).
    std::function<bool(const std::string& url, const std::string& path)> m_download;
    long m_nConnectTimeoutMs = 10000;
    long m_nTotalTimeoutMs = 30000;
    size_t m_nMaxBytes = 16u << 20;

    int Fetch(const std::string& source, const std::string& localCopy, int appType);
    bool Fetching() const { return m_bFetching; }

private:
    bool Download(const std::string& url, const std::string& path);
    bool m_bFetching = false;
};

} // namespace orvix
