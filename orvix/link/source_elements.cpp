/*
 * Reads an XML or HTML source of uncertain encoding and reports its elements to a visitor, without
 * building a document tree. WalkSourceElements splits off the prolog, settles the encoding and
 * runs a libxml2 parser whose callbacks feed a Walker. The Walker keeps the open elements on a
 * stack: Start, then Attribute calls, then Opened report an element's beginning, and End reports
 * it with its text and passes that text on to the parent. XML is wrapped in an extra root, which
 * the Walker hides. Finish closes what a broken source left open, so a reported start also gets
 * its end.
 */
#include "source_elements.h"

#include "platform/text_encoding.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace orvix {

// Falls back to the first attribute whatever its name: asked for "src", an element with only
// id="7" gives "7". Names are stored in lower case, so `wanted` must be too. The view points into
// this element and lasts only as long as its attributes stay unchanged.
std::string_view SourceElement::AttributeOr(std::string_view wanted) const {
    for (const auto& [n, v] : attributes) {
        if (n == wanted) return v;
    }
    return attributes.empty() ? std::string_view() : std::string_view(attributes.front().second);
}

// Strict, because the result decides between UTF-8 and CP949. The bytes E2 82 AC give n = 2 and cp
// = 2, then 0x82, then 0x20AC, which is accepted.
bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n;
        uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        // 0xC0 and 0xC1 could only start an overlong form of an ASCII character, so two-byte forms
        // begin at 0xC2 and need no range test later.
        if (c >= 0xC2 && c <= 0xDF) { n = 1; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { n = 2; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { n = 3; cp = c & 0x07; }
        else return false;
        // The last of the `n` following bytes is at i + n; a character cut off at the end makes
        // the whole text invalid.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Refuses overlong forms (E0 80 80 would be 0), values past 0x10FFFF and the surrogate
        // range, none of which is valid UTF-8.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

namespace {

// Touches A to Z only, whatever the locale, so bytes of multi-byte UTF-8 characters stay as they
// are.
std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// `prefix` must be in lower case, as only `s` is lowered.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && LowerAscii(s.substr(0, prefix.size())) == prefix;
}

void SkipBlanks(std::string_view& s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) {
        s.remove_prefix(1);
    }
}

// The end of a construct that starts at s[0] and ends at the first `close`
// outside quotes and brackets; npos when the source ends first.
size_t EndOfMarkup(std::string_view s, char close) {
    // In <!DOCTYPE a [<!ENTITY b "x">]> the first '>' lies inside the brackets and is passed over;
    // the last one ends the construct. Inside quotes, brackets and the other kind of quote mean
    // nothing.
    char quote = 0;
    int brackets = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            // A stray ']' is ignored; a negative count would keep `close` from ever being
            // accepted.
            if (brackets > 0) --brackets;
        } else if (c == close && brackets == 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// The leading part of a source: its XML declaration (kept apart, with the
// encoding it names), and the document type, which is dropped so that no
// declaration of the source is ever read.
struct Prolog {
    // The views point into the source given to SplitProlog and must not outlive it.
    std::string_view declaration;
    std::string encoding;  // lower case, "" when none is declared
    std::string_view body;
    bool html = false;
};

Prolog SplitProlog(std::string_view raw) {
    Prolog p;
    if (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
    std::string_view s = raw;
    SkipBlanks(s);
    // The sixth character must be a blank or '?', so that <?xml-stylesheet ...?> is not taken for
    // the declaration. A declaration that is never closed takes up the rest of the source.
    if (s.substr(0, 5) == "<?xml" && s.size() > 5 && std::strchr(" \t\r\n?", s[5])) {
        size_t end = s.find("?>");
        end = end == std::string_view::npos ? s.size() : end + 2;
        p.declaration = s.substr(0, end);
        std::string decl = LowerAscii(p.declaration);
        size_t at = decl.find("encoding");
        if (at != std::string::npos) {
            // The value ends at the same kind of quote that opened it: encoding="EUC-KR" gives
            // "euc-kr", already lowered for IsKoreanEncoding.
            size_t q = decl.find_first_of("\"'", at);
            if (q != std::string::npos) {
                size_t e = decl.find(decl[q], q + 1);
                if (e != std::string::npos) p.encoding = decl.substr(q + 1, e - q - 1);
            }
        }
        s.remove_prefix(end);
    }
    p.body = s;
    // Comments before the first element, then the document type, which is
    // dropped from an XML source.
    std::string_view t = s;
    // Only `t` moves past the comments, so without a document type the body keeps them. An
    // unclosed comment leaves `t` empty and the source counts as XML.
    for (;;) {
        SkipBlanks(t);
        if (t.substr(0, 4) != "<!--") break;
        size_t e = t.find("-->");
        t = e == std::string_view::npos ? std::string_view() : t.substr(e + 3);
    }
    if (StartsWithNoCase(t, "<!doctype")) {
        p.html = StartsWithNoCase(t, "<!doctype html");
        size_t e = EndOfMarkup(t, '>');
        // The body starts after the document type, so comments before it go as well; one that
        // never ends leaves an empty body.
        if (!p.html) p.body = e == std::string_view::npos ? std::string_view() : t.substr(e);
    } else {
        p.html = StartsWithNoCase(t, "<html");
    }
    // The HTML parser reads the whole page and only notes its document type.
    if (p.html) p.body = raw;
    return p;
}

bool IsKoreanEncoding(const std::string& name) {
    static constexpr std::array<std::string_view, 14> kNames = {
        "euc-kr", "euc_kr", "euckr", "x-euc-kr", "cp949", "ms949", "uhc", "windows-949", "x-windows-949",
        "ks_c_5601-1987", "ks_c_5601", "ksc5601", "ksc_5601", "korean"};
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// The open elements reuse their slots (and the slots' storage) from one
// element to the next: a source of many small elements allocates little.
class Walker {
public:
    Walker(SourceElementVisitor& v, bool hideRoot) : m_v(v), m_hideRoot(hideRoot) {}

    void Start(const xmlChar* name) {
        // Elements past the depth limit are only counted, so that their ends pair up with them and
        // do not close an outer element. They are not reported, and their text goes to the deepest
        // element that is open.
        if (m_depth >= static_cast<size_t>(kMaxSourceDepth)) {
            ++m_deep;
            return;
        }
        // Growing the vector may move the slots, and a closed slot is filled again by a later
        // element, so a visitor must copy what it wants to keep.
        if (m_depth == m_stack.size()) m_stack.emplace_back();
        Open& o = m_stack[m_depth++];
        o.element.name = reinterpret_cast<const char*>(name);
        for (char& c : o.element.name) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        o.element.attributes.clear();
        o.element.text.clear();
        // Only the first outermost element is hidden. It still takes a slot and counts towards the
        // depth limit.
        o.report = !(m_hideRoot && m_depth == 1 && !m_rootSeen);
        if (!o.report) m_rootSeen = true;
        m_started = true;
    }
    // Called after Start with the element's attributes, then Opened.
    void Attribute(const xmlChar* name, std::string value) {
        if (m_deep || !m_started) return;
        m_stack[m_depth - 1].element.attributes.emplace_back(LowerAscii(reinterpret_cast<const char*>(name)),
                                                             std::move(value));
    }
    void Opened() {
        if (m_deep || !m_started) return;
        m_started = false;
        // Reported only now, when the attributes are complete; the element's text is still empty.
        if (m_stack[m_depth - 1].report) m_v.Start(m_stack[m_depth - 1].element);
    }
    void End() {
        if (m_deep > 0) {
            --m_deep;
            return;
        }
        if (m_depth == 0) return;
        // The slot stays intact after the count drops, and Text then reaches the parent. In
        // <a>x<b>y</b>z</a>, `b` ends with "y" and `a` with "xyz".
        Open& top = m_stack[--m_depth];
        if (top.report) m_v.End(top.element);
        Text(top.element.text.data(), top.element.text.size());
    }
    void Text(const char* text, size_t n) {
        if (m_depth == 0) return;
        std::string& t = m_stack[m_depth - 1].element.text;
        // The parser may deliver one text in several pieces, so they are appended, up to kMaxText
        // bytes per element.
        if (t.size() < SourceElement::kMaxText) t.append(text, std::min(n, SourceElement::kMaxText - t.size()));
    }
    void Finish() {
        while (m_depth > 0) End();
    }

private:
    struct Open {
        SourceElement element;
        bool report = true;
    };
    SourceElementVisitor& m_v;
    std::vector<Open> m_stack;  // slots 0 .. m_depth - 1 are open
    size_t m_depth = 0;
    int m_deep = 0;
    bool m_hideRoot;
    bool m_rootSeen = false;
    bool m_started = false;
};

Walker& Of(void* ctx) { return *static_cast<Walker*>(ctx); }

void OnStartNs(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*, int, const xmlChar**,
               int nbAttributes, int, const xmlChar** attributes) {
    Walker& w = Of(ctx);
    w.Start(localname);
    for (int i = 0; i < nbAttributes; ++i) {
        // The value is not null-terminated; its length is the distance between its start and end
        // pointers. The prefix is passed over, so xlink:href arrives as "href".
        const xmlChar** a = attributes + 5 * i;  // name, prefix, URI, value, end
        w.Attribute(a[0], std::string(reinterpret_cast<const char*>(a[3]), static_cast<size_t>(a[4] - a[3])));
    }
    w.Opened();
}

void OnEndNs(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) { Of(ctx).End(); }

void OnStartHtml(void* ctx, const xmlChar* name, const xmlChar** attributes) {
    Walker& w = Of(ctx);
    w.Start(name);
    // Here names and values alternate up to a null name. The list itself is null when there are no
    // attributes, and a value is null for an attribute written without one, which becomes empty.
    for (const xmlChar** a = attributes; a && a[0]; a += 2) {
        w.Attribute(a[0], a[1] ? std::string(reinterpret_cast<const char*>(a[1])) : std::string());
    }
    w.Opened();
}

void OnEndHtml(void* ctx, const xmlChar*) { Of(ctx).End(); }

void OnText(void* ctx, const xmlChar* text, int n) {
    if (n > 0) Of(ctx).Text(reinterpret_cast<const char*>(text), static_cast<size_t>(n));
}

void OnError(void*, xmlErrorPtr) {}  // a broken source is read as far as it goes

// Only the callbacks the walk needs: no entity declaration is stored and no
// entity, DTD or external subset is ever resolved.
xmlSAXHandler WalkHandler() {
    xmlSAXHandler h;
    std::memset(&h, 0, sizeof h);
    // Without this mark libxml2 would not use the namespace callbacks for XML. The HTML parser
    // calls the plain startElement and endElement, so both pairs are set.
    h.initialized = XML_SAX2_MAGIC;
    h.startElementNs = OnStartNs;
    h.endElementNs = OnEndNs;
    h.startElement = OnStartHtml;
    h.endElement = OnEndHtml;
    h.characters = OnText;
    h.cdataBlock = OnText;
    h.serror = OnError;
    return h;
}

void InitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Runs one libxml2 parser context with the walk's handler.
template <class Parse, class Free>
void RunContext(xmlParserCtxtPtr ctxt, Walker& walker, bool forceUtf8, Parse parse, Free freeCtxt) {
    if (!ctxt) return;
    const xmlSAXHandler handler = WalkHandler();
    // Copied into the context's own handler, so the local one may go. `userData` is what the
    // callbacks receive as `ctx`, and Of relies on its being the Walker.
    std::memcpy(ctxt->sax, &handler, sizeof handler);
    ctxt->userData = &walker;
    ctxt->replaceEntities = 0;
    ctxt->loadsubset = 0;
    ctxt->validate = 0;
    // The text has been converted by now, so an encoding named inside it must not be applied
    // again.
    if (forceUtf8) xmlSwitchEncoding(ctxt, XML_CHAR_ENCODING_UTF8);
    parse(ctxt);
    // Freeing a parser context does not free its document, so that comes first.
    if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    freeCtxt(ctxt);
}

} // namespace

SourceEncoding WalkSourceElements(std::string_view raw, SourceElementVisitor& visitor) {
    InitOnce();
    const Prolog prolog = SplitProlog(raw);
    SourceEncoding encoding = SourceEncoding::Utf8;
    std::string text;
    // The bytes outweigh the declaration: a body that is valid UTF-8, plain ASCII included, is
    // read as such even when it declares euc-kr. Otherwise CP949 is assumed for HTML, for a Korean
    // name or for none, and any other declared encoding is left to libxml2.
    if (IsValidUtf8(prolog.body)) {
        text = prolog.body;
    } else if (prolog.encoding.empty() || IsKoreanEncoding(prolog.encoding) || prolog.html) {
        encoding = SourceEncoding::Cp949;
        text = Cp949ToUtf8(prolog.body);
    } else {
        encoding = SourceEncoding::Declared;
    }
    const bool forceUtf8 = encoding != SourceEncoding::Declared;

    if (prolog.html) {
        Walker walker(visitor, false);
        // The parser takes its size as an int. A larger source is not walked at all, and the
        // visitor gets no calls.
        if (text.size() > INT32_MAX) return encoding;
        htmlParserCtxtPtr ctxt = htmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
        if (!ctxt) return encoding;
        // NOIMPLIED keeps the parser from adding html and body elements the source does not have,
        // and IGNORE_ENC makes it pass over a charset named in the page.
        htmlCtxtUseOptions(ctxt, HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                     HTML_PARSE_NOIMPLIED | HTML_PARSE_NODEFDTD | HTML_PARSE_IGNORE_ENC);
        RunContext(ctxt, walker, true, [](xmlParserCtxtPtr c) { htmlParseDocument(c); },
                   [](xmlParserCtxtPtr c) { htmlFreeParserCtxt(c); });
        walker.Finish();
        return encoding;
    }

    // The body as the content of one element, so that text around and
    // between several top-level elements is read too.
    static constexpr std::string_view kOpen = "<orvix-source>";
    static constexpr std::string_view kClose = "</orvix-source>";
    std::string doc;
    if (forceUtf8) {
        doc.reserve(text.size() + kOpen.size() + kClose.size());
        doc.append(kOpen).append(text).append(kClose);
    } else {
        // The declaration must stay in front of the added root, as XML allows it only at the very
        // start and the parser needs its encoding here. In the UTF-8 case it is left out.
        doc.append(prolog.declaration).append(kOpen).append(prolog.body).append(kClose);
    }
    if (doc.size() > INT32_MAX) return encoding;
    Walker walker(visitor, true);
    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(doc.data(), static_cast<int>(doc.size()));
    if (!ctxt) return encoding;
    xmlCtxtUseOptions(ctxt, XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                (forceUtf8 ? XML_PARSE_IGNORE_ENC : 0));
    RunContext(ctxt, walker, forceUtf8, [](xmlParserCtxtPtr c) { xmlParseDocument(c); },
               [](xmlParserCtxtPtr c) { xmlFreeParserCtxt(c); });
    walker.Finish();
    return encoding;
}

} // namespace orvix
