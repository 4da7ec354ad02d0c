// The elements of an outside XML or HTML source in document order, read by
// libxml2 in recover mode: a broken, truncated or tag-soup source still
// gives every element libxml2 can make out. Nothing is fetched from inside
// a source (no network, no DTD, no external entity) and no entity is ever
// expanded: entities that the source declares are not even stored, so an
// entity bomb is a few undefined references.
//
// Encoding: a source that is valid UTF-8 is read as UTF-8; a source that is
// not, and declares no encoding (or a Korean one), is read as CP949 through
// the one converter (platform/text_encoding.h); an XML source that declares
// another encoding is decoded by libxml2. Everything handed out is UTF-8.
//
// Several top-level elements, text before or between them and a document
// type line are all fine: the source is read as the content of one element.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvix {

struct SourceElement {
    static constexpr size_t kMaxText = 1024;  // more text of one element is dropped
    std::string name;  // ASCII letters in lower case
    // In source order; names in lower case, values as written (UTF-8).
    std::vector<std::pair<std::string, std::string>> attributes;
    // The character data inside the element, its children's included, in
    // order (empty at Start). At most kMaxText bytes.
    std::string text;

    // The value of attribute `name`, else of the first attribute, else "".
    std::string_view AttributeOr(std::string_view name) const;
};

class SourceElementVisitor {
public:
    virtual ~SourceElementVisitor() = default;
    virtual void Start(const SourceElement&) {}
    virtual void End(const SourceElement&) {}
};

// How the source's bytes were read.
enum class SourceEncoding { Utf8, Cp949, Declared };

// Elements deeper than this are passed over (their text still counts for
// the elements around them).
inline constexpr int kMaxSourceDepth = 256;

// Walks the elements of `raw`: Start when an element opens, End when it
// closes (elements still open at the end of the source are closed there,
// innermost first). A source that starts with an HTML document type or an
// <html> element goes through libxml2's HTML parser, any other through its
// XML parser.
SourceEncoding WalkSourceElements(std::string_view raw, SourceElementVisitor& visitor);

// True when `s` is well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view s);

} // namespace orvix
