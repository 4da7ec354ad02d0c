/*
 * Looks up display names in two constant tables of Korean and English pairs, with the `korean`
 * flag choosing the side; an image index outside its table gives an empty string, while an
 * external format wraps round.
 */
#include "orvix/app/model/format_names.h"

#include <iterator>

namespace orvix {

namespace {
struct NamePair {
    const char* korean;
    const char* english;
};

// A row's place is the index callers pass, so reordering rows changes what existing indexes mean.
constexpr NamePair kImageFormatNames[] = {
    {"단색", "Mono"},
    {"삼색", "RGY"},
    {"8색", "RGB8"},
    {"풀칼라", "FullColor"},
    {"고품질풀칼라", "HighFullColor"},
    {"풀칼라24Bit", "FullColor24Bit"},
    {"RG256칼라", "RG256Color"},
    {"Gray", "Gray"},
    {"Gray6", "Gray6"},
};

// Must keep eight rows: the lookup's modulus is a literal 8, so a shorter table would be read past
// its end.
constexpr NamePair kExternalInfoFormatNames[] = {
    {"섭씨온도표시", "Centigrade Display"},
    {"화씨온도표시", "Fahrenheit Display"},
    {"습도표시", "Humidity Display"},
    {"섭씨온도표시1", "Centigrade Display 1"},
    {"화씨온도표시1", "Fahrenheit Display 1"},
    {"습도표시1", "Humidity Display 1"},
    {"습도표시2", "Humidity Display 2"},
    {"습도표시3", "Humidity Display 3"},
};
}  // namespace

std::string GetImageFormatName(int index, bool korean) {
    constexpr int count = static_cast<int>(std::size(kImageFormatNames));
    if (index < 0 || index >= count) return {};
    const NamePair& n = kImageFormatNames[index];
    return korean ? n.korean : n.english;
}

// The unsigned cast keeps the remainder in 0..7 even for negatives: 9 gives row 1, -1 gives row 7.
std::string GetExternalInfoFormatName(int format, bool korean) {
    // The stored format is a byte; anything beyond the eight formats wraps.
    const NamePair& n = kExternalInfoFormatNames[static_cast<unsigned>(format) % 8u];
    return korean ? n.korean : n.english;
}

}  // namespace orvix
