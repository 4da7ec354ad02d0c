#include "orvix/model/format_names.h"

#include <iterator>

namespace orvix {

namespace {
struct NamePair {
    const char* korean;
    const char* english;
};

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

std::string GetExternalInfoFormatName(int format, bool korean) {
    // The stored format is a byte; anything beyond the eight formats wraps.
    const NamePair& n = kExternalInfoFormatNames[static_cast<unsigned>(format) % 8u];
    return korean ? n.korean : n.english;
}

}  // namespace orvix
