/*
 * Converts text between UTF-8 and Windows code pages through iconv. Pure ASCII is returned as it
 * is; other text goes through a static Converter, opened on first use and shared by the threads,
 * which take turns under its mutex. Run reports no errors: it writes a replacement for what cannot
 * be converted and goes on. CharsOutsideCp949 tests characters one by one with Utf8ToCp949.
 */
#include "text_encoding.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <mutex>

namespace orvix {
namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(::iconv_open(to, from)) {}
    ~Converter() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in`; an input sequence that cannot be converted is skipped
    // (`badInputLength` bytes, at least one) and `replacement` written.
    std::string Run(std::string_view in, std::string_view replacement, bool fromUtf8) {
        std::lock_guard lock(m_mutex);
        std::string out;
        // When iconv_open has failed, the bytes go back unconverted, so the result may not be in
        // the target encoding.
        if (m_cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
        ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buf[1024];
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            size_t r = ::iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            // iconv stores what it converted before it stopped, so this output is kept whatever
            // the error turns out to be.
            out.append(buf, static_cast<size_t>(dst - buf));
            if (r != static_cast<size_t>(-1)) continue;
            // The buffer was full; it has just been emptied, and src already points at the rest.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (a sequence cut off at the end).
            size_t skip = 1;
            if (fromUtf8) {
                // Skip a whole UTF-8 character when it is well formed but
                // not representable; a broken lead byte skips one byte.
                unsigned char c = static_cast<unsigned char>(*src);
                // The lead byte gives the length: F0 9F 98 80 is one character of 4 bytes and
                // becomes one '?'. With E2 82 at the end of the text, 3 bytes do not fit, so each
                // of the two becomes its own '?'.
                size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                bool whole = len <= srcLeft;
                for (size_t i = 1; whole && i < len; ++i)
                    whole = (static_cast<unsigned char>(src[i]) & 0xC0) == 0x80;
                if (whole) skip = len;
            }
            if (skip > srcLeft) skip = srcLeft;
            src += skip;
            srcLeft -= skip;
            out.append(replacement);
            ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        // A null input makes iconv write whatever it still holds, such as a return to the initial
        // shift state.
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        ::iconv(m_cd, nullptr, nullptr, &dst, &dstLeft);
        out.append(buf, static_cast<size_t>(dst - buf));
        return out;
    }

private:
    std::mutex m_mutex;
    iconv_t m_cd;
};

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

} // namespace

std::string Cp949ToUtf8(std::string_view cp949) {
    if (IsAscii(cp949)) return std::string(cp949);
    static Converter conv("UTF-8", "CP949");
    return conv.Run(cp949, "\xEF\xBF\xBD", false);
}

std::string Utf8ToCp949(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    static Converter conv("CP949", "UTF-8");
    return conv.Run(utf8, "?", true);
}

std::vector<std::string> CharsOutsideCp949(std::string_view utf8) {
    std::vector<std::string> out;
    auto note = [&out](std::string ch) {
        if (std::find(out.begin(), out.end(), ch) == out.end()) out.push_back(std::move(ch));
    };
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // A length of 1 here is a stray continuation byte, as ASCII was handled above, so it
        // counts as broken.
        bool whole = len > 1 && i + len <= utf8.size();
        for (size_t k = 1; whole && k < len; ++k) whole = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
        if (!whole) {
            note("\xEF\xBF\xBD");
            ++i;
            continue;
        }
        const std::string_view ch = utf8.substr(i, len);
        i += len;
        // ch is not ASCII, so a result of "?" can only be the replacement, not a converted
        // question mark.
        if (Utf8ToCp949(ch) == "?") note(std::string(ch));
    }
    return out;
}

std::string CodePageToUtf8(std::string_view bytes, int codePage) {
    if (IsAscii(bytes)) return std::string(bytes);
    switch (codePage) {
    case 1252: {
        static Converter conv("UTF-8", "CP1252");
        return conv.Run(bytes, "\xEF\xBF\xBD", false);
    }
    case 932: {
        static Converter conv("UTF-8", "CP932");
        return conv.Run(bytes, "\xEF\xBF\xBD", false);
    }
    case 1254: {
        static Converter conv("UTF-8", "CP1254");
        return conv.Run(bytes, "\xEF\xBF\xBD", false);
    }
    default:
        return Cp949ToUtf8(bytes);
    }
}

} // namespace orvix
