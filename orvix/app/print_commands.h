// File > Print (57607) and File > Print Preview (57609): the scenario's
// item table, laid out whole by CReportPrinter before any page is drawn,
// then drawn through wxPrintout.
#pragma once

#include "orvix/files/item_table_print.h"
#include "orvix/model/report_printer.h"

#include <memory>
#include <wx/dc.h>
#include <wx/print.h>

namespace orvix {

enum : int { ID_FILE_PRINT = 57607, ID_FILE_PRINT_PREVIEW = 57609 };

// A device context as a line printer's surface. Its units are points
// (the printout scales the page to them), so the layout is the same on
// every printer resolution.
class CDcTextSurface : public ITextSurface {
public:
    CDcTextSurface(wxDC& dc, int pageWidthPoints, int pageHeightPoints)
        : m_dc(dc), m_width(pageWidthPoints), m_height(pageHeightPoints) {}
    int PageWidth() const override { return m_width; }
    int PageHeight() const override { return m_height; }
    int DotsPerInch() const override { return 72; }
    void SelectFont(const ReportFont& font) override;
    int TextWidth(const std::string& utf8) override;
    int TextHeight() override;
    void DrawText(int x, int y, const std::string& utf8, uint32_t colorRef) override;
    void DrawRule(int x0, int x1, int y, int width, uint32_t colorRef) override;
    bool StartPage() override { return true; }
    void EndPage() override {}

private:
    // What a font's point size is multiplied by on this device.
    double FontScale();
    wxDC& m_dc;
    int m_width, m_height;
    double m_fontScale = 0;
};

class CItemTablePrintout : public wxPrintout {
public:
    CItemTablePrintout(std::vector<ScenarioItem> items, RowTextContext context, ItemTableOptions options);
    void OnPreparePrinting() override;
    bool OnPrintPage(int page) override;
    bool HasPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* fromPage, int* toPage) override;
    // False when the layout failed (nothing printable).
    bool LaidOut() const { return m_laidOut; }
    size_t PageCount() const { return m_recording ? m_recording->PageCount() : 0; }

private:
    wxSize PagePoints();
    std::vector<ScenarioItem> m_items;
    RowTextContext m_context;
    ItemTableOptions m_options;
    std::unique_ptr<CDcTextSurface> m_measure;
    std::unique_ptr<CRecordingSurface> m_recording;
    bool m_laidOut = false;
};

// Today's date and the title in the interface language.
ItemTableOptions ItemTableOptionsToday(bool korean);

// Shows `preview` (which the window takes over) in a window of its own,
// titled `title`: as large as the screen allows around a whole page at the
// largest zoom that shows it whole, centred on `parent` as the dialogs are,
// and closed by Escape as they are.
wxPreviewFrame* ShowPrintPreview(wxWindow* parent, wxPrintPreview* preview, const wxString& title);

// The largest of the preview's zoom steps (per cent) at which a page of
// `page` pixels (at 100 per cent) with `margin` pixels round it fits in
// `room`; the smallest step when none does.
int PreviewZoomToFit(const wxSize& page, int margin, const wxSize& room);

} // namespace orvix
