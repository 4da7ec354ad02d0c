#include "external_info.h"

#include "platform/byte_io.h"
#include "platform/file_io.h"
#include "platform/http_download.h"
#include "platform/text_encoding.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <future>

namespace orvix {

// Codecs -------------------------------------------------------------------

namespace {

struct Writer {
    ByteWriter w;
    void operator()(const uint16_t& v) { w.u16(v); }
    void operator()(const uint32_t& v) { w.u32(v); }
    template <size_t N>
    void operator()(const std::array<uint8_t, N>& a) { w.bytes(a.data(), N); }
};

struct Reader {
    ByteReader r;
    void operator()(uint16_t& v) { v = r.u16(); }
    void operator()(uint32_t& v) { v = r.u32(); }
    template <size_t N>
    void operator()(std::array<uint8_t, N>& a) { r.bytes(a.data(), N); }
};

template <class R, class V>
void DeptFields(R& d, V& v) {
    v(d.id); v(d.name); v(d.targetDays); v(d.achievedDays); v(d.rate); v(d.remainingDays);
}

template <class R, class V>
void BlockFields(R& b, V& v) {
    v(b.targetManHours); v(b.resultManHours); v(b.startDate); v(b.resultDate);
    v(b.rateManHours); v(b.deptCount); v(b.planDate);
    for (auto& d : b.departments) DeptFields(d, v);
}

template <class T, class F>
std::vector<uint8_t> EncodeWith(const T& rec, F fields) {
    std::vector<uint8_t> out;
    Writer w{ByteWriter(out)};
    fields(rec, w);
    return out;
}

template <class T, class F>
bool DecodeWith(std::span<const uint8_t> bytes, size_t size, T& rec, F fields) {
    if (bytes.size() != size) return false;
    T tmp;
    Reader r{ByteReader(bytes)};
    fields(tmp, r);
    if (!r.r.ok()) return false;
    rec = tmp;
    return true;
}

} // namespace

std::vector<uint8_t> EncodeExtNoAccidentBlock(const ExtNoAccidentBlock& b) {
    return EncodeWith(b, [](auto& r, auto& v) { BlockFields(r, v); });
}
bool DecodeExtNoAccidentBlock(std::span<const uint8_t> bytes, ExtNoAccidentBlock& b) {
    return DecodeWith(bytes, ExtNoAccidentBlock::kSize, b, [](auto& r, auto& v) { BlockFields(r, v); });
}
std::vector<uint8_t> EncodeExtDeptRecord(const ExtDeptRecord& d) {
    return EncodeWith(d, [](auto& r, auto& v) { DeptFields(r, v); });
}
bool DecodeExtDeptRecord(std::span<const uint8_t> bytes, ExtDeptRecord& d) {
    return DecodeWith(bytes, ExtDeptRecord::kSize, d, [](auto& r, auto& v) { DeptFields(r, v); });
}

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

bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n;
        uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) { n = 1; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { n = 2; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { n = 3; cp = c & 0x07; }
        else return false;
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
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
constexpr std::string_view kAttrSeps = " =\"";
constexpr std::string_view kIdSeps = "id =\"";
constexpr std::string_view kValueSeps = " <>=\"";
constexpr std::string_view kAirSeps = " <>:";
constexpr std::string_view kListSeps = " ,\t\n";
constexpr std::string_view kPriceListSeps = "[]\t\n";
constexpr std::string_view kPriceItemSeps = "{}";
constexpr std::string_view kPriceFieldSeps = ",";
constexpr std::string_view kPricePairSeps = ":\"";

// Splits a line from its start and then onward from where the last token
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

// The source as lines of UTF-8 text, and whether it was UTF-8.
// Lines one at a time (a source of many short lines keeps no list).
class LineReader {
public:
    explicit LineReader(std::string_view all) : m_all(all) {}
    bool Next(std::string_view& line) {
        if (m_p >= m_all.size()) return false;
        size_t e = m_all.find('\n', m_p);
        if (e == std::string_view::npos) e = m_all.size();
        line = m_all.substr(m_p, e - m_p);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        m_p = e + 1;
        return true;
    }

private:
    std::string_view m_all;
    size_t m_p = 0;
};

struct SourceText {
    std::string utf8;
    bool wasUtf8 = true;
    LineReader Lines() const { return LineReader(utf8); }
};

void ReadSource(std::string_view raw, SourceText& s) {
    if (raw.size() >= 3 && raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
    s.wasUtf8 = IsValidUtf8(raw);
    s.utf8 = s.wasUtf8 ? std::string(raw) : Cp949ToUtf8(raw);
}

// A text for a board field: CP949, cut at a character boundary.
std::string BoardText(std::string_view utf8, size_t max) {
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::string(utf8.substr(0, max));  // ASCII is the same in both
    }
    std::string ansi = Utf8ToCp949(utf8.substr(0, 1024));
    return std::string(CutAtCharacter(ansi, max, false));
}

void ParseWeatherAndCounters(const SourceText& src, ExternalValues& v) {
    LineReader lines = src.Lines();
    std::string_view raw;
    while (lines.Next(raw)) {
        std::string line = Lower(raw);
        Splitter sp(line);
        std::string_view first = sp.Next(kTagSeps);
        if (v.m_bCounterMode) {
            if (first != "title") continue;
            int k = FindSumKeyword(sp.Next(kTagSeps));
            if (k < 0) continue;
            const uint32_t bit = k == 0 ? 1u : 2u;
            int32_t& target = k == 0 ? v.m_nCounterTarget : v.m_nCounterAchieved;
            v.m_nCounterFlags |= bit;
            std::string_view next;
            if (!lines.Next(next)) {
                v.m_nCounterFlags &= ~bit;
                break;
            }
            std::string data = Lower(next);
            Splitter ds(data);
            if (ds.Next(kTagSeps) == "data") {
                std::string_view value = ds.Next(kTagSeps);
                if (!value.empty()) target = ParseDigits(value);
            } else {
                v.m_nCounterFlags &= ~bit;
            }
            continue;
        }
        int k = FindWeatherKeyword(first);
        auto take = [&](int16_t& value, uint32_t bit) {
            std::string_view t = sp.Next(kValueSeps);
            if (t.empty()) return;
            value = TenthsOfWholePart(t);
            v.m_nWeatherFlags |= bit;
        };
        if (k == 0) take(v.m_nTempF, 2);
        else if (k == 2) take(v.m_nTempC, 1);
        else if (k == 4) take(v.m_nHumidity, 4);
        else if (k == 100) {
            v.m_bCounterMode = 1;
            v.m_nCounterFlags = 0;
        }
    }
}

void ParseLocalCounters(const SourceText& src, ExternalValues& v) {
    v.m_nCounterFlags = 0;
    std::string_view first;
    if (!src.Lines().Next(first)) return;
    std::string line = Lower(first);
    Splitter sp(line);
    std::string_view t = sp.Next(kListSeps);
    if (t.empty()) return;
    v.m_bCounterMode = 1;
    v.m_nCounterTarget = ParseDigits(t);
    v.m_nCounterFlags |= 1;
    if ((t = sp.Next(kListSeps)).empty()) return;
    v.m_nCounterAchieved = ParseDigits(t);
    v.m_nCounterFlags |= 2;
    if ((t = sp.Next(kListSeps)).empty()) return;
    v.m_nCounterBegin = ParseDigits(t) % 1000000;
    v.m_nCounterFlags |= 4;
}

void ParseNoAccident(const SourceText& src, ExtNoAccidentBlock& out) {
    ExtNoAccidentBlock b;
    ExtDeptRecord dept;
    bool inManHour = false, inDept = false;
    int field = -1;
    LineReader lines = src.Lines();
    std::string_view raw;
    while (lines.Next(raw)) {
        std::string line = Lower(raw);
        Splitter sp(line);
        switch (FindSectionKeyword(sp.Next(kTagSeps))) {
        case 4:  // rsmitem
            inManHour = true;
            sp.Next(kAttrSeps);
            field = FindManHourKeyword(sp.Next(kAttrSeps));
            break;
        case 5: inManHour = false; break;
        case 6:  // deptitem
            inDept = true;
            dept = ExtDeptRecord{};
            dept.id = static_cast<uint16_t>(ParseDigits(sp.Next(kIdSeps)));
            break;
        case 7:  // /deptitem: only an open item is added, and only 48 fit
            if (inDept && b.deptCount < ExtNoAccidentBlock::kMaxDepartments) b.departments[b.deptCount++] = dept;
            inDept = false;
            break;
        case 8:  // title
            if (inDept) {
                std::string name = BoardText(Upper(sp.Next(kTagSeps)), ExtDeptRecord::kNameBytes - 1);
                StoreText(dept.name, name);
            }
            break;
        case 10: {  // data
            if (inDept) {
                sp.Next(kValueSeps);
                int k = FindDayCountKeyword(sp.Next(kValueSeps));
                if (k >= 0) {
                    std::string_view t = sp.Next(kValueSeps);
                    if (t.empty()) break;
                    uint16_t n = static_cast<uint16_t>(ParseDigits(t));
                    uint16_t* f[] = {&dept.targetDays, &dept.achievedDays, &dept.rate, &dept.remainingDays};
                    *f[k] = n;
                }
            } else if (inManHour && field >= 0) {
                std::string_view t = sp.Next(kTagSeps);
                if (t.empty()) break;
                uint32_t n = static_cast<uint32_t>(ParseDigits(t));
                switch (field) {
                case 0: b.targetManHours = n; break;
                case 1: b.resultManHours = n; break;
                case 2: b.rateManHours = static_cast<uint16_t>(n); break;
                case 3: b.startDate = n; break;
                case 4: b.resultDate = n; break;
                case 5: b.planDate = n; break;
                default: break;
                }
            }
            break;
        }
        default: break;
        }
    }
    out = b;
}

void ParseAir(const SourceText& src, AirQualityBlock& out) {
    AirQualityBlock b;
    LineReader lines = src.Lines();
    std::string_view raw;
    while (lines.Next(raw)) {
        std::string line = Lower(raw);
        Splitter sp(line);
        int k = FindAirKeyword(sp.Next(kTagSeps));
        if (k < 0) continue;
        sp.Next(kAirSeps);
        std::string_view t = sp.Next(kAirSeps);
        // The source's own bytes: CP949 sources go back to CP949.
        std::string bytes = src.wasUtf8 ? std::string(CutAtCharacter(t, AirQualityBlock::kSlotBytes - 1, true))
                                        : BoardText(t, AirQualityBlock::kSlotBytes - 1);
        const size_t at = static_cast<size_t>(AirSlotOfKeyword(k)) * AirQualityBlock::kSlotBytes;
        std::fill_n(b.bytes.begin() + static_cast<std::ptrdiff_t>(at), AirQualityBlock::kSlotBytes, 0);
        std::memcpy(b.bytes.data() + at, bytes.data(), bytes.size());
    }
    out = b;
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

} // namespace

void ParsePriceField(std::string_view field, PriceFields& f) {
    Splitter sp(field);
    std::string_view key = sp.Next(kPricePairSeps);
    std::string_view value = sp.Next(kPricePairSeps);
    if (key == "orgcode") f.orgcode = value;
    else if (key == "price") f.price = value;
    else if (key == "diff") f.diff = value;
    else return;
    f.any = true;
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

void ParsePriceList(std::string_view line, std::vector<PriceItem>& items) {
    items.clear();
    Splitter sp(line);
    sp.Next(kPriceListSeps);
    std::string_view list = sp.Next(kPriceListSeps);
    Splitter is(list);
    for (std::string_view item = is.Next(kPriceItemSeps); !item.empty(); item = is.Next(kPriceItemSeps)) {
        if (item.front() == ',') continue;
        PriceFields fields;
        Splitter fs(item);
        for (std::string_view f = fs.Next(kPriceFieldSeps); !f.empty(); f = fs.Next(kPriceFieldSeps)) {
            ParsePriceField(f, fields);
        }
        if (!fields.any) continue;
        if (items.size() >= kMaxPriceItems) break;
        items.push_back(MakePriceItem(fields));
    }
}

void ParseExternalText(int appType, int kind, std::string_view text, ExternalValues& v) {
    v.m_bCounterMode = 0;
    SourceText src;
    ReadSource(text, src);
    switch (appType) {
    case 0:
        if (kind == EXT_KIND_LOCAL) ParseLocalCounters(src, v);
        else if (kind == EXT_KIND_PRICE) {
            std::string_view first;
            src.Lines().Next(first);
            ParsePriceList(Lower(first), v.m_priceItems);
        } else ParseWeatherAndCounters(src, v);
        break;
    case 4: ParseNoAccident(src, v.m_extBlock); break;
    case 6: ParseAir(src, v.m_airQuality); break;
    default: break;
    }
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
        struct stat st {};
        if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return FETCH_NO_SOURCE;
        std::ifstream probe(source, std::ios::binary);
        if (!probe) return FETCH_NO_SOURCE;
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
    ParseExternalText(appType, kind,
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), m_values);
    return kind + 1;
}

} // namespace orvix
