// Whether a line a person reads is in one language: the words of a line
// in Korean, Japanese, Turkish or English that belong to another of them.
// Names, numbers and paths stay as they are in every language, so they are
// taken out first: text in double quotes, paths and file names (a '/' or
// '\', a '.' inside a word), options ("--out"), identifiers (a '_'),
// numbers with their units ("12ms", "0x1F"), and names written in capitals
// or in capitals inside ("CRC", "FAT32", "FreeType", "MiB").
//
// What is left is judged by the line's language: in Korean and Japanese
// any word of Latin letters written in small letters is English, and so is
// a capitalised one that the English texts have in small letters ("The",
// "Cannot"); in Turkish a word that the English texts have ("file",
// "cannot"), but for the few words the two languages share. Hangul in a
// line of another language, and kana or kanji outside Japanese, are
// foreign too.
#pragma once

#include "platform/resources.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvix::test {

enum class LineLanguage { Korean, English, Japanese, Turkish };

namespace one_language_detail {

// The code points of a UTF-8 text with the byte where each begins; a
// broken sequence reads as U+FFFD.
struct CodePoint {
    char32_t c;
    size_t at;
    size_t length;
};
inline std::vector<CodePoint> Decode(std::string_view s) {
    std::vector<CodePoint> out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = n != 0 && i + n <= s.size();
        for (size_t k = 1; ok && k < n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            ok = (t >> 6) == 2;
            c = (c << 6) | (t & 0x3F);
        }
        if (!ok) {
            out.push_back({U'\uFFFD', i, 1});
            ++i;
            continue;
        }
        out.push_back({c, i, n});
        i += n;
    }
    return out;
}

inline bool IsHangul(char32_t c) {
    return (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F);
}
inline bool IsKanaOrKanji(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF);
}
inline bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Latin letters of the four languages' lines: ASCII and the accented
// letters (Turkish ç, ğ, ı, İ, ö, ş, ü among them).
inline bool IsLatinLetter(char32_t c) {
    return IsAsciiLetter(c) || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}
inline bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x3000; }

inline std::string Lower(std::string_view word) {
    std::string out(word);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The line with its values' marks made numbers ("%d" -> "0") and its
// quoted names taken out.
inline std::string Unquoted(std::string_view line) {
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
            out += ' ';
            continue;
        }
        if (quoted) continue;
        if (c == '%' && i + 1 < line.size() && (line[i + 1] == 'd' || line[i + 1] == 's')) {
            out += '0';
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

// Whether a whitespace-separated token is a name, number or path as a
// whole.
inline bool TokenIsName(std::string_view token) {
    // Punctuation around it does not count.
    const auto edge = [](char c) {
        return c == '(' || c == ')' || c == '[' || c == ']' || c == ',' || c == ':' || c == ';' || c == '\'' ||
               c == '!' || c == '?';
    };
    while (!token.empty() && edge(token.front())) token.remove_prefix(1);
    while (!token.empty() && (edge(token.back()) || token.back() == '.')) token.remove_suffix(1);
    if (token.empty()) return true;
    if (token.front() >= '0' && token.front() <= '9') return true;  // numbers, with their units
    if (token.rfind("--", 0) == 0) return true;                       // options
    if (token.find_first_of("/\\_@") != std::string_view::npos) return true;  // paths, identifiers
    for (size_t i = 1; i + 1 < token.size(); ++i)
        if (token[i] == '-' && token[i - 1] != '-' && token[i + 1] != '-') return true;  // package names
    for (size_t i = 1; i + 1 < token.size(); ++i) {
        // A '.' inside: a file name, a version, a setting's name.
        const auto alnum = [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        };
        if (token[i] == '.' && alnum(token[i - 1]) && alnum(token[i + 1])) return true;
    }
    return false;
}

// Names of more than one word.
inline constexpr std::string_view kLongNames[] = {"Sun raster"};

// Words the Turkish texts share with the English ones.
inline constexpr std::string_view kTurkishToo[] = {"an", "model", "modem", "port", "program"};

} // namespace one_language_detail

// The words of `texts` that English writes in small letters: the words
// that mark a line as English wherever the line's language is another.
inline std::set<std::string> EnglishVocabulary(const std::vector<std::string>& texts) {
    using namespace one_language_detail;
    std::set<std::string> words;
    for (const std::string& text : texts) {
        const std::string plain = Unquoted(text);
        size_t start = 0;
        while (start < plain.size()) {
            const size_t stop = plain.find_first_of(" \t\n\r", start);
            const std::string token = plain.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
            start = stop == std::string::npos ? plain.size() : stop + 1;
            if (TokenIsName(token)) continue;  // "orvix.kzp" is a name, not two words
            std::string word;
            for (size_t i = 0; i <= token.size(); ++i) {
                const char c = i < token.size() ? token[i] : ' ';
                if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                    word += c;
                    continue;
                }
                bool small = word.size() >= 2;
                for (char w : word) small = small && w >= 'a' && w <= 'z';
                if (small) words.insert(word);
                word.clear();
            }
        }
    }
    return words;
}

// The words of `line` that are not of `language` (empty: the line reads
// in one language).
inline std::vector<std::string> ForeignWords(const std::string& line, LineLanguage language,
                                             const std::set<std::string>& english) {
    using namespace one_language_detail;
    std::string text = Unquoted(line);
    for (std::string_view name : kLongNames)
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
            text.replace(at, name.size(), std::string(name.size(), ' '));
    std::vector<std::string> foreign;
    size_t start = 0;
    while (start < text.size()) {
        const size_t stop = text.find_first_of(" \t\n\r", start);
        const std::string token = text.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
        start = stop == std::string::npos ? text.size() : stop + 1;
        if (token.empty() || TokenIsName(token)) continue;
        // The token's runs of one kind of letter: "FreeType을" is a Latin
        // name and a Korean particle.
        const std::vector<CodePoint> points = Decode(token);
        for (size_t i = 0; i < points.size();) {
            const char32_t c = points[i].c;
            size_t j = i + 1;
            if (IsLatinLetter(c)) {
                while (j < points.size() && IsLatinLetter(points[j].c)) ++j;
                // A unit after its number ("=12ms") belongs to the number.
                if (i > 0 && points[i - 1].c >= '0' && points[i - 1].c <= '9') {
                    i = j;
                    continue;
                }
            } else if (IsHangul(c) || IsKanaOrKanji(c)) {
                const bool hangul = IsHangul(c);
                while (j < points.size() && (hangul ? IsHangul(points[j].c) : IsKanaOrKanji(points[j].c))) ++j;
            } else {
                i = j;
                continue;
            }
            const std::string word = token.substr(points[i].at, points[j - 1].at + points[j - 1].length - points[i].at);
            i = j;
            if (IsHangul(c)) {
                if (language != LineLanguage::Korean) foreign.push_back(word);
                continue;
            }
            if (IsKanaOrKanji(c)) {
                if (language != LineLanguage::Japanese) foreign.push_back(word);
                continue;
            }
            bool ascii = true, small = true, capitalised = true;
            for (size_t k = 0; k < word.size(); ++k) {
                const char ch = word[k];
                ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
                small = small && ch >= 'a' && ch <= 'z';
                if (k > 0) capitalised = capitalised && ch >= 'a' && ch <= 'z';
            }
            capitalised = capitalised && word[0] >= 'A' && word[0] <= 'Z';
            switch (language) {
            case LineLanguage::Korean:
            case LineLanguage::Japanese:
                // One letter ("16 x 16") is no word; capitals are names.
                if (ascii && word.size() >= 2 && (small || (capitalised && english.count(Lower(word)))))
                    foreign.push_back(word);
                break;
            case LineLanguage::Turkish: {
                const std::string lower = Lower(word);
                bool shared = false;
                for (std::string_view w : kTurkishToo) shared = shared || lower == w;
                if (ascii && (small || capitalised) && english.count(lower) && !shared) foreign.push_back(word);
                break;
            }
            case LineLanguage::English: break;
            }
        }
    }
    return foreign;
}

// The texts of the four language modules as the build lays them out
// (`folder`: ".../bin/Lang/"), each by its language.
class ModuleTexts {
public:
    explicit ModuleTexts(const std::string& folder) {
        const char* const names[] = {"OrvixKor.dll", "OrvixEng.dll", "OrvixJpn.dll", "OrvixTur.dll"};
        for (int i = 0; i < 4; ++i) m_modules[i] = ResourceModule::LoadFile(folder + names[i]);
    }
    bool Loaded() const { return m_modules[0] && m_modules[1] && m_modules[2] && m_modules[3]; }
    std::string Text(LineLanguage language, unsigned id) const {
        const auto& m = m_modules[static_cast<int>(language)];
        const std::string* t = m ? m->Find(ResKind::String, id) : nullptr;
        return t ? *t : std::string();
    }

private:
    std::shared_ptr<const ResourceModule> m_modules[4];
};

// The marks of a text's values in order ("%s", "%d").
inline std::string ValueMarks(const std::string& text) {
    std::string marks;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%' && (text[i + 1] == 's' || text[i + 1] == 'd')) marks += text[i + 1];
    return marks;
}

// Why a text that the code says, `english` its stand-in and `id` its row,
// does not read whole in each of the four languages: English as the code
// has it, the others their own, with the same values in the same order
// and no word of another language.
inline std::vector<std::string> TextFaults(const ModuleTexts& modules, unsigned id, const std::string& english,
                                           const std::set<std::string>& vocabulary) {
    std::vector<std::string> faults;
    const std::string tag = std::to_string(id) + " ";
    if (modules.Text(LineLanguage::English, id) != english)
        faults.push_back(tag + "en \"" + modules.Text(LineLanguage::English, id) + "\" is not \"" + english + "\"");
    const struct {
        LineLanguage language;
        const char* code;
    } others[] = {{LineLanguage::Korean, "ko"}, {LineLanguage::Japanese, "ja"}, {LineLanguage::Turkish, "tr"}};
    for (const auto& o : others) {
        const std::string text = modules.Text(o.language, id);
        if (text.empty() || text == english) {
            faults.push_back(tag + o.code + ": not translated");
            continue;
        }
        if (ValueMarks(text) != ValueMarks(english))
            faults.push_back(tag + o.code + ": values " + ValueMarks(text) + ", English " + ValueMarks(english));
        for (const std::string& w : ForeignWords(text, o.language, vocabulary))
            faults.push_back(tag + o.code + ": \"" + w + "\" in \"" + text + "\"");
    }
    return faults;
}

} // namespace orvix::test
