#include "external_info.h"

#include "source_elements.h"

#include "platform/record_fields.h"
#include "platform/file_io.h"
#include "platform/http_download.h"
#include "platform/text_encoding.h"

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <future>

namespace orvix {

// Codecs -------------------------------------------------------------------

static_assert(FieldBytes<ExtDeptRecord>() == ExtDeptRecord::kSize);
static_assert(FieldBytes<ExtNoAccidentBlock>() == ExtNoAccidentBlock::kSize);

std::vector<uint8_t> EncodeExtNoAccidentBlock(const ExtNoAccidentBlock& b) { return EncodeFields(b); }
bool DecodeExtNoAccidentBlock(std::span<const uint8_t> bytes, ExtNoAccidentBlock& b) {
    return DecodeExactFields(bytes, b);
}
std::vector<uint8_t> EncodeExtDeptRecord(const ExtDeptRecord& d) { return EncodeFields(d); }
bool DecodeExtDeptRecord(std::span<const uint8_t> bytes, ExtDeptRecord& d) { return DecodeExactFields(bytes, d); }

namespace {
template <size_t N>
std::string ZeroText(const std::array<uint8_t, N>& a, size_t from = 0, size_t n = N) {
    const char* p = reinterpret_cast<const char*>(a.data() + from);
    return std::string(p, strnlen(p, n));
}
} // namespace

std::string AirQualityBlock::Slot(int index) const {
    if (index < 0 || index >= 12) return {};
    return ZeroText(bytes, static_cast<size_t>(index) * kSlotBytes, kSlotBytes);
}


// Numbers and text ---------------------------------------------------------

int ParseDigits(std::string_view text) {
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') continue;
        v = v * 10 + (c - '0');
        if (v > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int>(v);
}

namespace {

// Bytes of the CP949 character at `p` (a lead byte 0x81-0xFE takes a trail).
size_t Cp949CharLength(std::string_view s, size_t p) {
    unsigned char c = static_cast<unsigned char>(s[p]);
    return c >= 0x81 && c <= 0xFE && p + 1 < s.size() ? 2 : 1;
}

size_t Utf8CharLength(std::string_view s, size_t p) {
    unsigned char c = static_cast<unsigned char>(s[p]);
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return std::min(n, s.size() - p);
}

// The longest prefix of `s` of at most `max` bytes that ends on a character.
std::string_view CutAtCharacter(std::string_view s, size_t max, bool utf8) {
    size_t p = 0;
    while (p < s.size()) {
        size_t n = utf8 ? Utf8CharLength(s, p) : Cp949CharLength(s, p);
        if (p + n > max) break;
        p += n;
    }
    return s.substr(0, p);
}

template <size_t N>
void StoreText(std::array<uint8_t, N>& dest, std::string_view bytes) {
    dest.fill(0);
    std::memcpy(dest.data(), bytes.data(), std::min(bytes.size(), N - 1));
}

} // namespace

int Utf8ToAnsi(std::string_view text, uint8_t* dest, int size) {
    if (!dest || size <= 0) return 0;
    std::string ansi = Utf8ToCp949(text.substr(0, 1024));
    std::string_view cut = CutAtCharacter(ansi, static_cast<size_t>(size - 1), false);
    std::memcpy(dest, cut.data(), cut.size());
    dest[cut.size()] = 0;
    return static_cast<int>(cut.size());
}

// Keywords -----------------------------------------------------------------

namespace {
template <size_t N>
int FindIn(const std::array<std::string_view, N>& table, std::string_view token) {
    if (token.empty()) return -1;
    for (size_t i = 0; i < N; ++i) {
        if (table[i] == token) return static_cast<int>(i);
    }
    return -1;
}

constexpr std::array<std::string_view, 6> kWeather = {"temp_f", "/temp_f", "temp_c", "/temp_c",
                                                      "relative_humidity", "/relative_humidity"};
constexpr std::array<std::string_view, 2> kCounter = {"nondisaster", "/nondisaster"};
constexpr std::array<std::string_view, 2> kSum = {"targetsum", "tmsum"};
constexpr std::array<std::string_view, 12> kSection = {"rsm", "/rsm", "department", "/department",
                                                       "rsmitem", "/rsmitem", "deptitem", "/deptitem",
                                                       "title", "/title", "data", "/data"};
constexpr std::array<std::string_view, 6> kManHour = {"targetmanhour", "resultmanhour", "ratemanhour",
                                                      "startdate", "resultdate", "plandate"};
constexpr std::array<std::string_view, 4> kDayCount = {"목표일수", "현재달성일수", "현재달성율", "잔여일수"};
constexpr std::array<std::string_view, 9> kAir = {"so2", "pm10", "o3", "no2", "co",
                                                  "temperature", "humidity", "wind", "windspeed"};
// The slot of each air keyword (the block's order differs from the table's).
constexpr std::array<int, 9> kAirSlot = {0, 1, 2, 3, 4, 6, 7, 8, 5};
} // namespace

int FindWeatherKeyword(std::string_view t) {
    int i = FindIn(kWeather, t);
    if (i >= 0) return i;
    i = FindIn(kCounter, t);
    return i >= 0 ? 100 + i : -1;
}
int FindSumKeyword(std::string_view t) { return FindIn(kSum, t); }
int FindSectionKeyword(std::string_view t) { return FindIn(kSection, t); }
int FindManHourKeyword(std::string_view t) { return FindIn(kManHour, t); }
int FindDayCountKeyword(std::string_view t) { return FindIn(kDayCount, t); }
int FindAirKeyword(std::string_view t) { return FindIn(kAir, t); }
int AirSlotOfKeyword(int index) { return index >= 0 && index < 9 ? kAirSlot[static_cast<size_t>(index)] : -1; }

// Parsing ------------------------------------------------------------------

namespace {

constexpr std::string_view kTagSeps = " <>\t\n";
constexpr std::string_view kValueSeps = " <>=\"";
constexpr std::string_view kAirSeps = " <>:";
constexpr std::string_view kListSeps = " ,\t\n";
constexpr std::string_view kPricePairSeps = ":\"";

// Splits a text from its start and then onward from where the last token
// ended; each step names its own separator set.
class Splitter {
public:
    explicit Splitter(std::string_view s) : m_s(s) {}
    std::string_view Next(std::string_view seps) {
        while (m_p < m_s.size() && seps.find(m_s[m_p]) != std::string_view::npos) ++m_p;
        size_t start = m_p;
        while (m_p < m_s.size() && seps.find(m_s[m_p]) == std::string_view::npos) ++m_p;
        return m_s.substr(start, m_p - start);
    }

private:
    std::string_view m_s;
    size_t m_p = 0;
};

// Single-byte letters only: the text is UTF-8 here, whose multi-byte
// characters never hold an ASCII byte.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// An element's text in lower case, line breaks and tabs as blanks (every
// separator set holds the blank).
std::string Words(const SourceElement& e) {
    std::string text = Lower(e.text);
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return text;
}

// The first token of an element's text (lower case) by `seps`.
std::string FirstToken(const SourceElement& e, std::string_view seps) {
    std::string text = Words(e);
    return std::string(Splitter(text).Next(seps));
}

// The whole part of a decimal number (truncated toward zero) x 10, kept in
// the 16-bit range.
int16_t TenthsOfWholePart(std::string_view t) {
    size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    int64_t v = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && v < 100000) v = v * 10 + (t[i++] - '0');
    v *= 10;
    if (neg) v = -v;
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// A text for a board field: CP949, cut at a character boundary.
std::string BoardText(std::string_view utf8, size_t max) {
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::string(utf8.substr(0, max));  // ASCII is the same in both
    }
    std::string ansi = Utf8ToCp949(utf8.substr(0, 1024));
    return std::string(CutAtCharacter(ansi, max, false));
}

// Application type 0, a downloaded text: weather elements, or after a
// "nondisaster" element the counters, each a "title" naming the sum and the
// "data" element right after it holding the value.
class WeatherReader : public SourceElementVisitor {
public:
    explicit WeatherReader(ExternalValues& v) : m_v(v) {}
    void Start(const SourceElement& e) override {
        if (m_v.m_bCounterMode) {
            if (m_pending >= 0) {
                // Only the element right after the title may hold its value.
                if (e.name == "data") m_awaiting = m_pending;
                else m_v.m_nCounterFlags &= ~Bit(m_pending);
                m_pending = -1;
            }
            return;
        }
        if (FindWeatherKeyword(e.name) == 100) {
            m_v.m_bCounterMode = 1;
            m_v.m_nCounterFlags = 0;
        }
    }
    void End(const SourceElement& e) override {
        if (m_v.m_bCounterMode) {
            if (e.name == "title") {
                const int k = FindSumKeyword(FirstToken(e, kTagSeps));
                if (k < 0) return;
                m_v.m_nCounterFlags |= Bit(k);
                m_pending = k;
                m_awaiting = -1;
            } else if (e.name == "data" && m_awaiting >= 0) {
                const std::string t = FirstToken(e, kTagSeps);
                if (!t.empty()) (m_awaiting == 0 ? m_v.m_nCounterTarget : m_v.m_nCounterAchieved) = ParseDigits(t);
                m_awaiting = -1;
            }
            return;
        }
        const int k = FindWeatherKeyword(e.name);
        if (k != 0 && k != 2 && k != 4) return;
        const std::string t = FirstToken(e, kValueSeps);
        if (t.empty()) return;  // no value: the value and its bit stay
        int16_t& value = k == 0 ? m_v.m_nTempF : k == 2 ? m_v.m_nTempC : m_v.m_nHumidity;
        value = TenthsOfWholePart(t);
        m_v.m_nWeatherFlags |= k == 0 ? 2u : k == 2 ? 1u : 4u;
    }
    // A title at the very end has no value.
    void Finish() {
        if (m_pending >= 0) m_v.m_nCounterFlags &= ~Bit(m_pending);
    }

private:
    static uint32_t Bit(int sum) { return sum == 0 ? 1u : 2u; }
    ExternalValues& m_v;
    int m_pending = -1;   // the sum of the title just read
    int m_awaiting = -1;  // the sum the open "data" element is for
};

void ParseLocalCounters(std::string_view text, ExternalValues& v) {
    v.m_nCounterFlags = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::string line = Lower(text.substr(0, text.find('\n')));
    Splitter sp(line);
    const std::string_view seps = " ,\t\r\n";
    std::string_view t = sp.Next(seps);
    if (t.empty()) return;
    v.m_bCounterMode = 1;
    v.m_nCounterTarget = ParseDigits(t);
    v.m_nCounterFlags |= 1;
    if ((t = sp.Next(seps)).empty()) return;
    v.m_nCounterAchieved = ParseDigits(t);
    v.m_nCounterFlags |= 2;
    if ((t = sp.Next(seps)).empty()) return;
    v.m_nCounterBegin = ParseDigits(t) % 1000000;
    v.m_nCounterFlags |= 4;
}

// Application type 4: man-hour items ("rsmitem", the field named by its
// attribute, the value in its "data") and department items ("deptitem" with
// an id, a "title" and "data" elements whose attribute names the day count).
class NoAccidentReader : public SourceElementVisitor {
public:
    void Start(const SourceElement& e) override {
        switch (FindSectionKeyword(e.name)) {
        case 4:  // rsmitem
            m_inManHour = true;
            m_field = FindManHourKeyword(Lower(e.AttributeOr("id")));
            break;
        case 6:  // deptitem
            m_inDept = true;
            m_dept = ExtDeptRecord{};
            m_dept.id = static_cast<uint16_t>(ParseDigits(e.AttributeOr("id")));
            break;
        default: break;
        }
    }
    void End(const SourceElement& e) override {
        switch (FindSectionKeyword(e.name)) {
        case 4: m_inManHour = false; break;
        case 6:  // only 48 departments fit
            if (m_inDept && m_block.deptCount < ExtNoAccidentBlock::kMaxDepartments)
                m_block.departments[m_block.deptCount++] = m_dept;
            m_inDept = false;
            break;
        case 8:  // title: its first word, ASCII letters in upper case
            if (m_inDept) StoreText(m_dept.name, BoardText(Upper(FirstToken(e, kTagSeps)), ExtDeptRecord::kNameBytes - 1));
            break;
        case 10: {  // data
            if (m_inDept) {
                const int k = FindDayCountKeyword(Lower(e.AttributeOr("type")));
                const std::string t = FirstToken(e, kValueSeps);
                if (k < 0 || t.empty()) break;
                uint16_t* f[] = {&m_dept.targetDays, &m_dept.achievedDays, &m_dept.rate, &m_dept.remainingDays};
                *f[k] = static_cast<uint16_t>(ParseDigits(t));
            } else if (m_inManHour && m_field >= 0) {
                const std::string t = FirstToken(e, kTagSeps);
                if (t.empty()) break;
                const uint32_t n = static_cast<uint32_t>(ParseDigits(t));
                uint32_t* wide[] = {&m_block.targetManHours, &m_block.resultManHours, nullptr,
                                    &m_block.startDate, &m_block.resultDate, &m_block.planDate};
                if (m_field == 2) m_block.rateManHours = static_cast<uint16_t>(n);
                else *wide[m_field] = n;
            }
            break;
        }
        default: break;
        }
    }
    ExtNoAccidentBlock m_block;

private:
    ExtDeptRecord m_dept;
    bool m_inManHour = false, m_inDept = false;
    int m_field = -1;
};

// Application type 6: the air keywords' elements, each holding "name: value".
class AirReader : public SourceElementVisitor {
public:
    void End(const SourceElement& e) override {
        const int k = FindAirKeyword(e.name);
        if (k < 0) return;
        const std::string text = Words(e);
        Splitter sp(text);
        std::string_view first = sp.Next(kAirSeps);
        std::string_view value = sp.Next(kAirSeps);
        if (value.empty()) value = first;  // a bare value stands for itself
        Slot& slot = m_slots[static_cast<size_t>(AirSlotOfKeyword(k))];
        slot.read = true;
        slot.text.assign(value.substr(0, 4 * AirQualityBlock::kSlotBytes));
    }
    // The last text read for each slot.
    struct Slot {
        bool read = false;
        std::string text;
    };
    std::array<Slot, AirQualityBlock::kSize / AirQualityBlock::kSlotBytes> m_slots;
};

template <size_t N>
void StoreSlot(std::array<uint8_t, N>& bytes, int slot, std::string_view text) {
    const size_t at = static_cast<size_t>(slot) * AirQualityBlock::kSlotBytes;
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), AirQualityBlock::kSlotBytes, 0);
    std::memcpy(bytes.data() + at, text.data(), std::min(text.size(), AirQualityBlock::kSlotBytes - 1));
}

// The value of a decimal text times 10^decimals, from its digits exactly:
// further fraction digits are cut off (toward zero); int32 range.
int32_t ScaledDecimal(std::string_view t, int decimals, int64_t scale) {
    bool neg = false;
    int64_t whole = 0, frac = 0;
    int fracDigits = 0;
    bool inFrac = false;
    for (char c : t) {
        if (c == '-' && whole == 0 && !inFrac) neg = true;
        else if (c == '.') inFrac = true;
        else if (c >= '0' && c <= '9') {
            if (!inFrac) whole = std::min<int64_t>(whole * 10 + (c - '0'), INT64_C(1) << 40);
            else if (fracDigits < decimals) {
                frac = frac * 10 + (c - '0');
                ++fracDigits;
            }
        }
    }
    for (; fracDigits < decimals; ++fracDigits) frac *= 10;
    int64_t v = whole * scale + frac;
    if (neg) v = -v;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void ApplyPriceField(std::string_view key, std::string_view value, PriceFields& f) {
    const std::string k = Lower(key);
    if (k == "orgcode") f.orgcode = Lower(value);
    else if (k == "price") f.price = value;
    else if (k == "diff") f.diff = value;
    else return;
    f.any = true;
}

// The price list read by nlohmann-json's event parser (no document is
// built): the first array of the source holds the items, each an object of
// "orgcode", "price" and "diff" (text or number).
class PriceReader : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit PriceReader(std::vector<PriceItem>& items) : m_items(items) {}
    static constexpr int kMaxDepth = 64;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t v) override { return Value(std::to_string(v)); }
    bool number_unsigned(number_unsigned_t v) override { return Value(std::to_string(v)); }
    bool number_float(number_float_t, const string_t& text) override { return Value(text); }
    bool string(string_t& v) override { return Value(v); }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        if (++m_depth > kMaxDepth) return false;
        if (InList() && m_depth == m_listDepth + 1) {
            m_fields = PriceFields{};
            m_inItem = true;
        }
        return true;
    }
    bool key(string_t& k) override {
        if (m_inItem && m_depth == m_listDepth + 1) m_key = k;
        return true;
    }
    bool end_object() override {
        if (m_inItem && m_depth == m_listDepth + 1) {
            m_inItem = false;
            if (m_fields.any && m_items.size() < kMaxPriceItems) m_items.push_back(MakePriceItem(m_fields));
        }
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override {
        if (++m_depth > kMaxDepth) return false;
        if (m_listDepth < 0) m_listDepth = m_depth;
        return true;
    }
    bool end_array() override {
        if (m_depth == m_listDepth) m_listDone = true;
        --m_depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool InList() const { return m_listDepth >= 0 && !m_listDone; }
    bool Value(std::string_view v) {
        if (m_inItem && m_depth == m_listDepth + 1 && !m_key.empty()) ApplyPriceField(m_key, v, m_fields);
        m_key.clear();
        return true;
    }
    std::vector<PriceItem>& m_items;
    PriceFields m_fields;
    std::string m_key;
    int m_depth = 0;
    int m_listDepth = -1;
    bool m_listDone = false;
    bool m_inItem = false;
};

} // namespace

void ParsePriceField(std::string_view field, PriceFields& f) {
    Splitter sp(field);
    std::string_view key = sp.Next(kPricePairSeps);
    std::string_view value = sp.Next(kPricePairSeps);
    ApplyPriceField(key, value, f);
}

PriceItem MakePriceItem(const PriceFields& f) {
    PriceItem item;
    item.name = BoardText(f.orgcode, kPriceItemBytes / 2 - 1);
    size_t dot = f.diff.find('.');
    int decimals = dot == std::string::npos ? 0 : static_cast<int>(std::min<size_t>(f.diff.size() - dot - 1, 4));
    item.decimals = static_cast<uint8_t>(decimals);
    const int64_t scale = decimals == 0 ? 1 : PRICE_SCALES[static_cast<size_t>(decimals)];
    item.diff = ScaledDecimal(f.diff, decimals, scale);
    item.price = ScaledDecimal(f.price, decimals, scale);
    return item;
}

bool ParsePriceList(std::string_view text, std::vector<PriceItem>& items) {
    std::vector<PriceItem> read;
    PriceReader reader(read);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader)) return false;
    items = std::move(read);
    return true;
}

bool ParseExternalText(int appType, int kind, std::string_view text, ExternalValues& v) {
    v.m_bCounterMode = 0;
    switch (appType) {
    case 0:
        if (kind == EXT_KIND_LOCAL) {
            ParseLocalCounters(text, v);
        } else if (kind == EXT_KIND_PRICE) {
            return ParsePriceList(text, v.m_priceItems);
        } else {
            WeatherReader reader(v);
            WalkSourceElements(text, reader);
            reader.Finish();
        }
        break;
    case 4: {
        NoAccidentReader reader;
        WalkSourceElements(text, reader);
        v.m_extBlock = reader.m_block;
        break;
    }
    case 6: {
        AirReader reader;
        const SourceEncoding encoding = WalkSourceElements(text, reader);
        AirQualityBlock b;
        for (size_t slot = 0; slot < reader.m_slots.size(); ++slot) {
            const std::string& value = reader.m_slots[slot].text;
            if (!reader.m_slots[slot].read) continue;
            // The source's own bytes: a UTF-8 source's as they are, any
            // other's back in CP949.
            StoreSlot(b.bytes, static_cast<int>(slot),
                      encoding == SourceEncoding::Utf8
                          ? std::string(CutAtCharacter(value, AirQualityBlock::kSlotBytes - 1, true))
                          : BoardText(value, AirQualityBlock::kSlotBytes - 1));
        }
        v.m_airQuality = b;
        break;
    }
    default: break;
    }
    return true;
}
// The fetch ----------------------------------------------------------------

bool IsLocalSource(const std::string& source) {
    if (!source.empty() && source[0] == '/') return true;
    // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
    // One letter before the colon is a drive, not a scheme.
    size_t colon = source.find(':');
    if (colon == std::string::npos || colon < 2) return true;
    if (!std::isalpha(static_cast<unsigned char>(source[0]))) return true;
    for (size_t i = 1; i < colon; ++i) {
        char c = source[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return true;
    }
    return false;
}

bool CExternalInfo::Download(const std::string& url, const std::string& path) {
    if (m_download) return m_download(url, path);
    HttpDownloadOptions o;
    o.connectTimeoutMs = m_nConnectTimeoutMs;
    o.totalTimeoutMs = m_nTotalTimeoutMs;
    o.maxBytes = m_nMaxBytes;
    // Off the calling thread: the window keeps painting and answering while
    // a slow server is waited for, up to the time-outs.
    auto job = std::async(std::launch::async, [=] { return HttpDownloadToFile(url, path, o); });
    while (job.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (m_pump) m_pump();
    }
    return job.get();
}

int CExternalInfo::Fetch(const std::string& source, const std::string& localCopy, int appType) {
    if (m_bFetching) return FETCH_NO_SOURCE;
    m_bFetching = true;
    struct Done {
        bool& f;
        ~Done() { f = false; }
    } done{m_bFetching};

    if (source.empty()) return FETCH_NO_SOURCE;
    int kind;
    std::string textPath;
    if (IsLocalSource(source)) {
        // Only a readable regular file: a pipe or a device is no source.
        uint64_t size = 0;
        const int probe = OpenRegularFile(source, size);
        if (probe < 0) return FETCH_NO_SOURCE;
        ::close(probe);
        kind = EXT_KIND_LOCAL;
        textPath = source;
    } else {
        // Only http and https; any other scheme is a failed download.
        if (!IsHttpUrl(source)) return FETCH_DOWNLOAD_FAILED;
        if (!Download(source, localCopy) && !Download(source, localCopy)) return FETCH_DOWNLOAD_FAILED;
        std::ifstream in(localCopy, std::ios::binary);
        if (!in) return FETCH_NO_SOURCE;
        char head[6] = {};
        in.read(head, 6);
        kind = in.gcount() == 6 && std::memcmp(head, "{\"uri\"", 6) == 0 ? EXT_KIND_PRICE : EXT_KIND_TEXT;
        textPath = localCopy;
    }
    m_values.m_bCounterMode = 0;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(textPath, bytes, m_nMaxBytes)) return FETCH_UNREADABLE;
    // A price list that is not JSON leaves the last list as it was.
    if (!ParseExternalText(appType, kind, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                           m_values))
        return FETCH_UNREADABLE;
    return kind + 1;
}

} // namespace orvix
