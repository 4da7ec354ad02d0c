/*
 * Turns calls for single lines into placed drawing on a surface, with a running vertical position
 * and a page number. PrintLine is the centre: it selects a font set, wraps the text and checks the
 * room left before each line, going through BreakPage when there is too little. The page callback
 * may print and change the font set, so PrintLine selects its own again afterwards. A page that
 * cannot start sets a flag that silences further lines and rules. The recording surface keeps
 * drawing calls page by page, and drops text and rules that come before its first StartPage.
 */
#include "report_printer.h"

#include <algorithm>

namespace orvix {

namespace {

// Byte length of the UTF-8 sequence that starts with `lead`.
size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    // A stray continuation byte or invalid lead counts as one byte, so WrapText still moves
    // forward on broken text.
    return 1;
}

} // namespace

int CReportPrinter::Dev(int points) const {
    // The product is taken in 64 bits before the division, which truncates: 10 points at 600 dpi
    // give 6000 / 72 = 83.
    return static_cast<int>(static_cast<long long>(points) * m_surface.DotsPerInch() / 72);
}

void CReportPrinter::SetMargins(int top, int bottom, int left, int right) {
    if (top >= 0) m_topPoints = top;
    if (bottom >= 0) m_bottomPoints = bottom;
    if (left >= 0) m_leftPoints = left;
    if (right >= 0) m_rightPoints = right;
    // Moves the line position even when all four values are kept, so a call in mid-page sends the
    // next line back to the top.
    m_y = TopMargin();
}

int CReportPrinter::AddFontSet(const std::string& face, int firstPoints, int secondPoints) {
    m_sets.push_back({face, firstPoints, secondPoints, 0});
    m_set = static_cast<int>(m_sets.size()) - 1;
    SelectCurrentFont();
    return m_set;
}

void CReportPrinter::SelectFontSet(int set) {
    // An unknown index leaves the current set in place, so LineAdvance and TextWidth then measure
    // with that one.
    if (set < 0 || set >= static_cast<int>(m_sets.size())) return;
    m_set = set;
    SelectCurrentFont();
}

void CReportPrinter::SetFontStyle(int set, int style) {
    if (set < 0 || set >= static_cast<int>(m_sets.size())) return;
    m_sets[static_cast<size_t>(set)].style = std::clamp(style, 0, 3);
    // The surface holds one selected font; restyling the current set must reach it at once, or
    // later measuring would use the old style.
    if (set == m_set) SelectCurrentFont();
}

int CReportPrinter::LineAdvance(int set) {
    SelectFontSet(set);
    // The same sum PrintLine adds for one advancing line, so callers can reckon heights ahead.
    return Dev(m_gapPoints) + m_surface.TextHeight();
}

int CReportPrinter::TextWidth(int set, const std::string& utf8) {
    SelectFontSet(set);
    return m_surface.TextWidth(utf8);
}

void CReportPrinter::SelectCurrentFont() {
    if (m_sets.empty()) return;
    const FontSet& s = m_sets[static_cast<size_t>(m_set)];
    // Bit 0 of the style is bold and styles from 2 up take the second size: style 1 is first size
    // bold, 2 second size normal, 3 second size bold.
    m_surface.SelectFont({s.face, s.style >= 2 ? s.second : s.first, (s.style & 1) != 0});
}

bool CReportPrinter::StartPage() {
    if (m_failed) return false;
    if (!m_surface.StartPage()) {
        m_failed = true;
        return false;
    }
    // Only the position is reset here; the page number is counted in PrintLine and BreakPage.
    m_y = TopMargin();
    return true;
}

void CReportPrinter::EndPage() {
    if (m_failed) return;
    // While this is set, PrintLine skips its bottom check, so a footer can print in the reserved
    // space without breaking the page again.
    m_breaking = true;
    if (m_callback && m_nPage > 0) m_callback(*this, m_nPage, false);
    m_breaking = false;
    m_surface.EndPage();
}

bool CReportPrinter::NewPage() {
    m_surface.EndPage();
    return StartPage();
}

void CReportPrinter::BreakPage() {
    m_breaking = true;
    // During the end-of-page callback m_nPage already holds the new number; the old one is passed
    // as the argument.
    const int old = m_nPage++;
    if (m_callback) m_callback(*this, old, false);
    if (NewPage() && m_callback) m_callback(*this, m_nPage, true);
    m_breaking = false;
}

std::vector<std::string> CReportPrinter::WrapText(const std::string& text, int width, bool atHyphens) {
    std::vector<std::string> lines;
    if (m_surface.TextWidth(text) <= width) return {text};
    size_t pos = 0;
    while (pos < text.size()) {
        // The longest run that fits, at least one character.
        size_t end = pos + std::min(SequenceLength(static_cast<unsigned char>(text[pos])), text.size() - pos);
        // The whole run is measured again for each added character instead of summing single
        // widths.
        while (end < text.size()) {
            const size_t next = end + std::min(SequenceLength(static_cast<unsigned char>(text[end])), text.size() - end);
            if (m_surface.TextWidth(text.substr(pos, next - pos)) > width) break;
            end = next;
        }
        if (end < text.size()) {
            // Cut after the last blank among the run's last 20 characters.
            size_t scan = end, chars = 0;
            // With room for 8 characters, "total amount" first gives "total am"; stepping back
            // finds the blank at 5, so the cut falls at 6 and the lines are "total " and "amount".
            // With no place to cut, the full run stays.
            while (scan > pos && chars < 20) {
                size_t start = scan - 1;
                while (start > pos && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
                // A blank or hyphen that starts the run is no place to cut:
                // the line would hold nothing but it.
                if (start > pos && (text[start] == ' ' || (atHyphens && text[start] == '-'))) {
                    if (start + 1 > pos) end = start + 1;
                    break;
                }
                scan = start;
                ++chars;
            }
        }
        // Blanks stay at the end of their line, so the pieces joined together give the text again.
        lines.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

void CReportPrinter::PrintLine(int set, const std::string& text, ReportAlign align, bool advance, int indent,
                              int column) {
    if (m_failed) return;
    SelectFontSet(set);
    if (m_nPage == 0) {
        // Set before the callback, so that header lines it prints through PrintLine do not enter
        // this block again.
        m_nPage = 1;
        if (m_callback) {
            m_y = TopMargin();
            m_callback(*this, 1, true);
            SelectFontSet(set);
        }
    }
    const int left = Dev(m_leftPoints), right = Dev(m_rightPoints), bottom = Dev(m_bottomPoints);
    const int toMargin = m_surface.PageWidth() - right - left - indent;
    const int width = column < 0 ? toMargin : std::min(column, toMargin);
    // An empty text still makes one line, which is how blank lines advance and break pages.
    const std::vector<std::string> lines =
        text.empty() ? std::vector<std::string>{std::string()} : WrapText(text, width, column >= 0);
    for (const std::string& line : lines) {
        const int lineWidth = m_surface.TextWidth(line);
        const int height = m_surface.TextHeight();
        int x = left + indent;
        // Each line is placed by its own width.
        if (align == ReportAlign::Centre) x += std::max(0, (width - lineWidth) / 2);
        if (align == ReportAlign::Right) x += std::max(0, width - lineWidth);
        // With page height 1000, bottom margin 50, gap 5, line height 20 and footer 30, the page
        // breaks once m_y passes 895.
        if (!m_breaking && m_surface.PageHeight() - bottom < Dev(m_gapPoints) + m_y + height + m_footerHeight) {
            BreakPage();
            if (m_failed) return;
            SelectFontSet(set);
        }
        m_yLastLine = m_y;
        if (!line.empty()) m_surface.DrawText(x, m_y, line, m_color);
        // Without the advance the next line prints at the same height, as for several columns in
        // one row.
        if (advance) m_y += Dev(m_gapPoints) + height;
    }
}

void CReportPrinter::PrintBlankLines(int set, int count) {
    for (int i = 0; i < count; ++i) PrintLine(set, std::string(), ReportAlign::Left, true, 0);
}

void CReportPrinter::PrintRule(int width, uint32_t colorRef) {
    if (m_failed) return;
    m_surface.DrawRule(Dev(m_leftPoints), m_surface.PageWidth() - Dev(m_rightPoints), m_y, width, colorRef);
    // A rule moves the position by the gap alone and does no bottom check.
    m_y += Dev(m_gapPoints);
}

void CRecordingSurface::SelectFont(const ReportFont& font) {
    m_font = font;
    // Widths and heights come from the measuring surface, so its font must follow the recorded
    // one.
    m_measure.SelectFont(font);
    if (!m_pages.empty()) m_pages.back().push_back({Op::Font, font, 0, 0, 0, 0, std::string(), 0});
}

void CRecordingSurface::DrawText(int x, int y, const std::string& utf8, uint32_t colorRef) {
    if (m_pages.empty()) return;
    m_pages.back().push_back({Op::Text, {}, x, y, 0, 0, utf8, colorRef});
}

void CRecordingSurface::DrawRule(int x0, int x1, int y, int width, uint32_t colorRef) {
    if (m_pages.empty()) return;
    m_pages.back().push_back({Op::Rule, {}, x0, y, x1, width, std::string(), colorRef});
}

bool CRecordingSurface::StartPage() {
    // Each page records its starting font, so Replay can draw any page without the ones before it.
    m_pages.emplace_back();
    // A page starts with the font in use.
    m_pages.back().push_back({Op::Font, m_font, 0, 0, 0, 0, std::string(), 0});
    return true;
}

void CRecordingSurface::Replay(size_t index, ITextSurface& target) const {
    if (index >= m_pages.size()) return;
    for (const Op& op : m_pages[index]) {
        switch (op.kind) {
        case Op::Font: target.SelectFont(op.font); break;
        case Op::Text: target.DrawText(op.x, op.y, op.text, op.color); break;
        case Op::Rule: target.DrawRule(op.x, op.x1, op.y, op.width, op.color); break;
        }
    }
}

} // namespace orvix
