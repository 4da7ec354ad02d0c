// A small line printer: margins, a running line position, font sets and a
// page callback; prints left-, right- or centre-aligned lines that wrap at
// the right margin and break pages at the bottom margin. It lays out only:
// what it draws goes to an ITextSurface (the printer's device context in
// the program, a fixed-width fake in tests), so whole documents can be laid
// out before anything reaches a printer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvix {

struct ReportFont {
    std::string face;
    int points = 10;
    bool bold = false;
    bool operator==(const ReportFont&) const = default;
};

// Where the lines go. Units are the surface's device units.
class ITextSurface {
public:
    virtual ~ITextSurface() = default;
    virtual int PageWidth() const = 0;
    virtual int PageHeight() const = 0;
    virtual int DotsPerInch() const = 0;
    virtual void SelectFont(const ReportFont& font) = 0;
    // Extent of a UTF-8 text in the selected font (an empty text: 0 wide,
    // the font's height high).
    virtual int TextWidth(const std::string& utf8) = 0;
    virtual int TextHeight() = 0;
    virtual void DrawText(int x, int y, const std::string& utf8, uint32_t colorRef) = 0;
    virtual void DrawRule(int x0, int x1, int y, int width, uint32_t colorRef) = 0;
    // False when the page cannot be started.
    virtual bool StartPage() = 0;
    virtual void EndPage() = 0;
};

// Measures with another surface and keeps what is drawn, page by page, so
// that a document is laid out whole before its pages are drawn (a print
// preview asks for pages in any order).
class CRecordingSurface : public ITextSurface {
public:
    struct Op {
        enum Kind { Font, Text, Rule } kind = Text;
        ReportFont font;
        int x = 0, y = 0, x1 = 0, width = 0;
        std::string text;
        uint32_t color = 0;
    };
    explicit CRecordingSurface(ITextSurface& measure) : m_measure(measure) {}
    int PageWidth() const override { return m_measure.PageWidth(); }
    int PageHeight() const override { return m_measure.PageHeight(); }
    int DotsPerInch() const override { return m_measure.DotsPerInch(); }
    void SelectFont(const ReportFont& font) override;
    int TextWidth(const std::string& utf8) override { return m_measure.TextWidth(utf8); }
    int TextHeight() override { return m_measure.TextHeight(); }
    void DrawText(int x, int y, const std::string& utf8, uint32_t colorRef) override;
    void DrawRule(int x0, int x1, int y, int width, uint32_t colorRef) override;
    bool StartPage() override;
    void EndPage() override {}
    // Draws page `index` (from 0) on `target`.
    void Replay(size_t index, ITextSurface& target) const;
    size_t PageCount() const { return m_pages.size(); }

private:
    ITextSurface& m_measure;
    ReportFont m_font;
    std::vector<std::vector<Op>> m_pages;
};

enum class ReportAlign { Centre = 0, Left = 1, Right = 2 };

class CReportPrinter {
public:
    explicit CReportPrinter(ITextSurface& surface) : m_surface(surface) {}

    // Called at the start (pageStart true) and at the end of every page.
    using PageCallback = std::function<void(CReportPrinter&, int page, bool pageStart)>;
    void SetPageCallback(PageCallback callback) { m_callback = std::move(callback); }
    // The space the end-of-page callback needs below the last line, in
    // device units: a page breaks early enough to leave it.
    void SetFooterHeight(int deviceUnits) { m_footerHeight = deviceUnits; }

    // Margins in points (1/72 inch), so that the page looks the same on
    // every resolution; -1 keeps a value. The line position goes to the top.
    void SetMargins(int top, int bottom, int left, int right);
    void SetRuleSpacing(int points) { m_gapPoints = points; }

    // Four fonts of one face: normal and bold at the first and the second
    // size (styles 0-3). Returns the set's index and makes it current.
    int AddFontSet(const std::string& face, int firstPoints, int secondPoints);
    void SelectFontSet(int set);
    int GetFontSet() const { return m_set; }
    void SetFontStyle(int set, int style);
    // What one line of `set` moves the position down (the set becomes current).
    int LineAdvance(int set);
    // The width of `utf8` in `set`, in device units (the set becomes current).
    int TextWidth(int set, const std::string& utf8);
    // The page's width in device units.
    int PageWidth() const { return m_surface.PageWidth(); }
    // Points as device units of the surface.
    int Dev(int points) const;
    uint32_t SetTextColor(uint32_t colorRef) {
        const uint32_t old = m_color;
        m_color = colorRef;
        return old;
    }
    uint32_t GetTextColor() const { return m_color; }

    // False (and nothing more is printed) when the page cannot be started.
    bool StartPage();
    void EndPage();
    bool NewPage();

    // `column` is the room of the line's column in device units; a text
    // wider than it wraps (at blanks and after hyphens) so that it never
    // reaches into the next column. -1: the line may run to the right margin.
    void PrintLine(int set, const std::string& utf8, ReportAlign align, bool advance, int indent, int column = -1);
    void PrintBlankLines(int set, int count);
    void PrintRule(int width, uint32_t colorRef);

    // The lines one text becomes in `width` device units: each the longest
    // run that fits (at least one character), cut back after its last blank
    // (or hyphen, with `atHyphens`) when that lies among its last 20
    // characters, not at the run's start, and text remains.
    std::vector<std::string> WrapText(const std::string& utf8, int width, bool atHyphens = false);

    int m_y = 0;
    int m_nPage = 0;
    int m_yLastLine = 0;
    int m_nCopies = 1;
    bool m_failed = false;  // a page could not be started

private:
    int TopMargin() const { return Dev(m_topPoints); }
    void SelectCurrentFont();
    void BreakPage();

    struct FontSet {
        std::string face;
        int first = 10, second = 10;
        int style = 0;
    };

    ITextSurface& m_surface;
    PageCallback m_callback;
    int m_footerHeight = 0;
    int m_topPoints = 0, m_bottomPoints = 0, m_leftPoints = 0, m_rightPoints = 0;
    int m_gapPoints = 0;
    bool m_breaking = false;
    int m_set = 0;
    std::vector<FontSet> m_sets;
    uint32_t m_color = 0;
};

} // namespace orvix
