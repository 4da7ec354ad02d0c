#include "item_table_print.h"

#include "orvix/files/effect_names.h"
#include "orvix/render/rtf_renderer.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <cstdio>

namespace orvix {

namespace {

constexpr uint32_t kAmber = 0x14C8E6;
// The columns' indents in points: number, type name, description.
constexpr int kNumberIndent = 10, kTypeIndent = 54, kDescriptionIndent = 108;
// The blank kept between a cell and the next column, in points.
constexpr int kColumnGap = 4;

std::string Format(const char* fmt, int a, int b, int c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

// The columns' indents and rooms in device units. The type column is at
// least its default width and as wide as the longest word of the type
// names printed, so that a name wraps only between its words (a Japanese
// name has no blank to wrap at) and never lands below its row's first line.
struct Columns {
    int number = 0, type = 0, description = 0;
    int numberRoom = 0, typeRoom = 0;
};

// The words a type name may wrap between: split after blanks and hyphens.
std::vector<std::string> TypeNameWords(const std::string& name) {
    std::vector<std::string> words;
    std::string word;
    for (char c : name) {
        if (c == ' ') {
            if (!word.empty()) words.push_back(word);
            word.clear();
            continue;
        }
        word += c;
        if (c == '-') {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

Columns ColumnsFor(CReportPrinter& p, const std::vector<std::string>& typeNames) {
    Columns c;
    c.number = p.Dev(kNumberIndent);
    c.type = p.Dev(kTypeIndent);
    c.numberRoom = p.Dev(kTypeIndent - kNumberIndent - kColumnGap);
    int room = p.Dev(kDescriptionIndent - kTypeIndent - kColumnGap);
    // A name's leading blank (the lists' own spacing) goes with its first
    // word: the line holds both.
    for (const std::string& name : typeNames) {
        const std::vector<std::string> words = TypeNameWords(name);
        for (size_t i = 0; i < words.size(); ++i) {
            const bool lead = i == 0 && !name.empty() && name.front() == ' ';
            room = std::max(room, p.TextWidth(0, (lead ? " " : "") + words[i]));
        }
    }
    // Never more than a third of the page, so the description keeps its room.
    c.typeRoom = std::min(room, std::max(p.Dev(kDescriptionIndent - kTypeIndent - kColumnGap), p.PageWidth() / 3));
    c.description = c.type + c.typeRoom + p.Dev(kColumnGap);
    return c;
}

// Number, type name and description, all starting on one line, each kept
// inside its column (a long type name wraps within its own); the position
// afterwards is the one below the row's last line.
void PrintRow(CReportPrinter& p, const Columns& c, int number, const std::string& type, const std::string& description) {
    int y = p.m_y;
    if (number > 0) {
        const int page = p.m_nPage;
        p.PrintLine(0, std::to_string(number), ReportAlign::Left, true, c.number, c.numberRoom);
        // The number started a new page: the row starts where it landed.
        if (p.m_nPage != page) y = p.m_yLastLine;
        p.m_y = y;
    }
    const int page = p.m_nPage;
    p.PrintLine(0, type, ReportAlign::Left, true, c.type, c.typeRoom);
    if (p.m_nPage != page) y = p.m_yLastLine;
    const int afterType = p.m_y;
    p.m_y = y;
    p.PrintLine(0, description, ReportAlign::Left, true, c.description);
    if (p.m_y < afterType) p.m_y = afterType;
}

// The header's labels in set 1, each over its column as the rows' cells
// stand (blanks between them would line up in no proportional face).
void PrintHeader(CReportPrinter& p, const Columns& c, bool korean) {
    static const char* const kKorean[] = {"순번", "분류", "내용"};
    static const char* const kOther[] = {"Index", "Contents", "Description"};
    const int indents[] = {c.number, c.type, c.description};
    const int y = p.m_y;
    int below = y;
    for (size_t i = 0; i < 3; ++i) {
        p.m_y = y;
        p.PrintLine(1, korean ? kKorean[i] : kOther[i], ReportAlign::Left, true, indents[i]);
        below = std::max(below, p.m_y);
    }
    p.m_y = below;
}

void RowRule(CReportPrinter& p, int number, bool continuation) {
    if (number > 1 && !continuation) p.PrintRule(5, kAmber);
}

} // namespace

std::vector<std::string> TextItemLines(const ScenarioItem& item) {
    CRtfRenderer renderer;
    renderer.Load(item.textBlock.source);
    std::string text = renderer.GetText();
    // Nothing parsed prints an empty row, not the renderer's marker.
    if (text == "Null") text.clear();
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t nl = text.find('\n', start);
        lines.push_back(Cp949ToUtf8(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start)));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

bool PrintItemTable(CReportPrinter& p, const std::vector<ScenarioItem>& items, RowTextContext context,
                    const ItemTableOptions& o) {
    context.place = RowTextPlace::Print;
    // Effect rows name their effect even when the caller gave no catalogue.
    if (!context.effectName) {
        const int language = context.korean ? 1 : 0;
        context.effectName = [language](int number) { return CatalogueEffectName(number, language); };
    }
    p.AddFontSet("Arial", 8, 8);
    p.AddFontSet("Times", 10, 12);
    p.AddFontSet("Tahoma", 30, 30);
    // Margins in points: about a third of an inch at the sides and bottom.
    p.SetMargins(50, 30, 30, 30);
    p.SetRuleSpacing(5);
    if (!p.StartPage()) return false;
    p.SetPageCallback([](CReportPrinter& printer, int page, bool pageStart) {
        if (pageStart) return;
        const int set = printer.GetFontSet();
        const uint32_t color = printer.SetTextColor(0);
        printer.PrintLine(0, "Page " + std::to_string(page), ReportAlign::Centre, true, 0);
        printer.PrintBlankLines(0, 2);
        printer.SelectFontSet(set);
        printer.SetTextColor(color);
    });
    // Room for the footer ("Page n" and two blank lines in set 0) below
    // the last line of every page.
    p.SetFooterHeight(3 * p.LineAdvance(0));

    p.PrintLine(2, o.title, ReportAlign::Centre, true, 0);
    p.PrintLine(1, o.korean ? Format("%4d년 %02d월 %02d일", o.year, o.month, o.day)
                            : Format("%2d-%02d-%4d", o.month, o.day, o.year),
                ReportAlign::Right, true, 0);
    p.PrintRule(5, 0);
    std::vector<std::string> typeNames;
    for (const ScenarioItem& item : items) typeNames.push_back(BuildItemRowText(item, context).typeName);
    const Columns columns = ColumnsFor(p, typeNames);
    PrintHeader(p, columns, o.korean);
    p.PrintRule(5, 0);
    p.SetFontStyle(0, 0);
    p.SelectFontSet(0);

    int number = 1;
    bool continuation = false;
    for (const ScenarioItem& item : items) {
        if (p.m_failed) return false;
        const ItemRowText row = BuildItemRowText(item, context);
        switch (item.type) {
        case ITEM_WAIT:
        case ITEM_EFFECT:
        case ITEM_REGION_EFFECT:
            PrintRow(p, columns, 0, row.typeName, row.description);
            continuation = false;
            break;
        case ITEM_REGION:
            RowRule(p, number, continuation);
            PrintRow(p, columns, number++, row.typeName, row.description);
            continuation = true;
            break;
        case ITEM_TEXT: {
            RowRule(p, number, continuation);
            const std::vector<std::string> lines = TextItemLines(item);
            for (size_t i = 0; i < lines.size(); ++i)
                PrintRow(p, columns, i == 0 && !continuation ? number : 0, i == 0 ? row.typeName : std::string(), lines[i]);
            if (!continuation) ++number;
            continuation = false;
            break;
        }
        default:
            if (item.type == ITEM_CHAR_LINE || !IsKnownItemType(item.type)) {
                PrintRow(p, columns, 0, "None", "Unsupported item format.");
            } else {
                RowRule(p, number, continuation);
                PrintRow(p, columns, continuation ? 0 : number, row.typeName, row.description);
                if (!continuation) ++number;
            }
            continuation = false;
            break;
        }
    }
    RowRule(p, number, false);
    p.PrintBlankLines(0, 1);
    p.EndPage();
    return !p.m_failed;
}

} // namespace orvix
