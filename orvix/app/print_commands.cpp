#include "print_commands.h"

#include "main_frame.h"
#include "orvix_app.h"
#include "print_preview_frame.h"
#include "orvix/controls/dialog_fit.h"
#include "orvix/controls/message_box/message_box.h"
#include "orvix/editor/editor_form.h"
#include "orvix/files/effect_names.h"
#include "orvix/model/depart_columns.h"
#include "orvix/model/globals.h"
#include "platform/reasons.h"
#include "platform/resources.h"

#include <algorithm>
#include <ctime>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/gdicmn.h>
#include <wx/msgdlg.h>
#include <wx/printdlg.h>
#include <wx/weakref.h>

namespace orvix {

namespace {

wxColour ColourOf(uint32_t cr) { return wxColour(cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF); }

// The print data kept between prints (copies, paper, printer).
wxPrintData& PrintData() {
    static wxPrintData data;
    return data;
}

} // namespace

double CDcTextSurface::FontScale() {
    if (m_fontScale > 0) return m_fontScale;
    // Device contexts disagree on what a font's point size means once the
    // page is scaled to points (some scale the font with the page, some by
    // the screen's resolution as well). A probe font measured here and on
    // a screen bitmap, whose pixels are known, gives the factor that makes
    // a font of n points n points tall on this device.
    const wxFont probe(wxFontInfo(100).Family(wxFONTFAMILY_TELETYPE));
    wxCoord w = 0, onDevice = 0, onScreen = 0;
    m_dc.SetFont(probe);
    m_dc.GetTextExtent("Hg", &w, &onDevice);
    wxBitmap bitmap(8, 8);
    wxMemoryDC screen(bitmap);
    screen.SetFont(probe);
    screen.GetTextExtent("Hg", &w, &onScreen);
    const double screenPoints = onScreen * 72.0 / std::max(1, wxGetDisplayPPI().y);
    m_fontScale = onDevice > 0 && screenPoints > 0 ? screenPoints / onDevice : 1.0;
    return m_fontScale;
}

void CDcTextSurface::SelectFont(const ReportFont& font) {
    const double points = font.points * FontScale();
    wxFont f(wxFontInfo(std::max(1.0, points)).Family(wxFONTFAMILY_TELETYPE).Bold(font.bold));
    // A face this system lacks makes the toolkit's font invalid, and a
    // device context drawing through cairo then has no font at all: keep
    // the family's font, whose missing glyphs fontconfig supplies.
    if (!font.face.empty()) {
        wxFont named = f;
        if (named.SetFaceName(wxString::FromUTF8(font.face)) && named.IsOk()) f = named;
    }
    m_dc.SetFont(f);
}

int CDcTextSurface::TextWidth(const std::string& utf8) {
    wxCoord w = 0, h = 0;
    m_dc.GetTextExtent(wxString::FromUTF8(utf8), &w, &h);
    return w;
}

int CDcTextSurface::TextHeight() {
    wxCoord w = 0, h = 0;
    m_dc.GetTextExtent(" ", &w, &h);
    return h;
}

void CDcTextSurface::DrawText(int x, int y, const std::string& utf8, uint32_t colorRef) {
    m_dc.SetTextForeground(ColourOf(colorRef));
    m_dc.DrawText(wxString::FromUTF8(utf8), x, y);
}

void CDcTextSurface::DrawRule(int x0, int x1, int y, int width, uint32_t colorRef) {
    const wxPen old = m_dc.GetPen();
    // Width 5 in device units of a 600-dpi printer is about half a point.
    m_dc.SetPen(wxPen(ColourOf(colorRef), std::max(1, width / 10)));
    m_dc.DrawLine(x0, y, x1, y);
    m_dc.SetPen(old);
}

CItemTablePrintout::CItemTablePrintout(std::vector<ScenarioItem> items, RowTextContext context,
                                       ItemTableOptions options)
    : wxPrintout(wxString::FromUTF8(LoadResString(57344))), m_items(std::move(items)),
      m_context(std::move(context)), m_options(std::move(options)) {}

wxSize CItemTablePrintout::PagePoints() {
    int w = 0, h = 0, ppiX = 0, ppiY = 0;
    GetPageSizePixels(&w, &h);
    GetPPIPrinter(&ppiX, &ppiY);
    if (ppiX <= 0 || ppiY <= 0 || w <= 0 || h <= 0) return {595, 842};  // A4
    return {w * 72 / ppiX, h * 72 / ppiY};
}

void CItemTablePrintout::OnPreparePrinting() {
    wxDC* dc = GetDC();
    if (!dc) return;
    const wxSize page = PagePoints();
    FitThisSizeToPage(page);
    m_measure = std::make_unique<CDcTextSurface>(*dc, page.x, page.y);
    m_recording = std::make_unique<CRecordingSurface>(*m_measure);
    CReportPrinter printer(*m_recording);
    m_laidOut = PrintItemTable(printer, m_items, m_context, m_options);
}

bool CItemTablePrintout::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (!dc || !m_recording) return false;
    const wxSize size = PagePoints();
    FitThisSizeToPage(size);
    CDcTextSurface surface(*dc, size.x, size.y);
    m_recording->Replay(static_cast<size_t>(page - 1), surface);
    return true;
}

bool CItemTablePrintout::HasPage(int page) { return page >= 1 && static_cast<size_t>(page) <= PageCount(); }

void CItemTablePrintout::GetPageInfo(int* minPage, int* maxPage, int* fromPage, int* toPage) {
    *minPage = 1;
    *maxPage = static_cast<int>(std::max<size_t>(1, PageCount()));
    *fromPage = 1;
    *toPage = *maxPage;
}

ItemTableOptions ItemTableOptionsToday(bool korean) {
    ItemTableOptions o;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    o.korean = korean;
    o.year = local.tm_year + 1900;
    o.month = local.tm_mon + 1;
    o.day = local.tm_mday;
    o.title = LoadResString(61563);
    return o;
}

int PreviewZoomToFit(const wxSize& page, int margin, const wxSize& room) {
    // The steps of the preview's zoom list.
    static const int kSteps[] = {100, 85, 75, 70, 65, 60, 55, 50, 45, 40, 35, 30, 25, 20, 15, 10};
    for (int zoom : kSteps)
        if (page.x * zoom / 100 + 2 * margin <= room.x && page.y * zoom / 100 + 2 * margin <= room.y) return zoom;
    return 10;
}

wxPreviewFrame* ShowPrintPreview(wxWindow* parent, wxPrintPreview* preview, const wxString& title) {
    // The window it opens over, and the control that had the keys: a
    // window manager that makes no window active when one goes (openbox
    // does) would leave the keys going nowhere until a click.
    wxWindow* focus = wxWindow::FindFocus();
    wxWindow* over = parent ? parent : focus;
    const wxWeakRef<wxWindow> opener(over ? wxGetTopLevelParent(over) : nullptr);
    const wxWeakRef<wxWindow> control(focus && opener && wxGetTopLevelParent(focus) == opener ? focus : nullptr);
    auto* frame = new CPrintPreviewFrame(preview, parent, title);
    frame->Initialize();
    // The page at 100 per cent is its size at the screen's resolution.
    int mmX = 0, mmY = 0, ppiX = 0, ppiY = 0;
    if (wxPrintout* printout = preview->GetPrintout()) {
        printout->GetPageSizeMM(&mmX, &mmY);
        printout->GetPPIScreen(&ppiX, &ppiY);
    }
    if (mmX <= 0 || mmY <= 0) mmX = 210, mmY = 297;  // A4
    if (ppiX <= 0 || ppiY <= 0) ppiX = ppiY = 96;
    const wxSize page(int(mmX * ppiX / 25.4), int(mmY * ppiY / 25.4));
    const int index = wxDisplay::GetFromWindow(parent ? parent : frame);
    const wxRect screen = wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetClientArea();
    // Room for the title bar and frame the window manager adds.
    const wxSize decoration(20, 60);
    const int bar = frame->GetControlBar() ? frame->GetControlBar()->GetBestSize().y : 40;
    const int scrollbar = 24, margin = 40;
    const wxSize room(screen.width - decoration.x - scrollbar, screen.height - decoration.y - bar - scrollbar);
    const int zoom = PreviewZoomToFit(page, margin, room);
    preview->SetZoom(zoom);
    if (frame->GetControlBar()) frame->GetControlBar()->SetZoomControl(zoom);
    wxSize client(page.x * zoom / 100 + 2 * margin + scrollbar, page.y * zoom / 100 + 2 * margin + bar + scrollbar);
    if (frame->GetControlBar()) client.x = std::max(client.x, frame->GetControlBar()->GetBestSize().x);
    client.x = std::min(client.x, screen.width - decoration.x);
    client.y = std::min(client.y, screen.height - decoration.y);
    frame->SetClientSize(client);
    frame->Bind(wxEVT_CHAR_HOOK, [frame](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE && !e.HasAnyModifiers())
            frame->Close();
        else
            e.Skip();
    });
    // However it closes (its Close button, Escape, the window manager), the
    // preview's own handler enables the other windows again and destroys it;
    // then the opener takes the keys back.
    frame->Bind(wxEVT_CLOSE_WINDOW, [opener, control](wxCloseEvent& e) {
        e.Skip();
        wxTheApp->CallAfter([opener, control] { GiveFocusBack(opener, control); });
    });
    PlaceOnParent(*frame);
    frame->Show();
    // The window manager may have placed it meanwhile: placed again.
    wxWeakRef<wxPreviewFrame> shown(frame);
    // It takes the keys, as a dialog does, so Escape reaches it.
    frame->CallAfter([shown, preview] {
        if (!shown) return;  // the preview went with its window
        PlaceOnParent(*shown);
        shown->Raise();
        if (wxWindow* canvas = preview->GetCanvas()) canvas->SetFocus();
    });
    return frame;
}

void CMainFrame::OnFilePrint(bool preview) {
    RowTextContext ctx;
    if (m_wndEditor) {
        ctx.moduleX = m_wndEditor->m_settings.MODULEX;
        ctx.moduleY = m_wndEditor->m_settings.MODULEY;
    }
    const int language = wxGetApp().m_nLanguage;
    ctx.korean = language == 1;
    ctx.effectName = [language](int number) { return CatalogueEffectName(number, language); };
    ctx.packageExists = [this](const std::string& p) { return m_imagePackages.FindPackageByPath(p) >= 0; };
    ctx.imagePackageDir = m_strImagePackageDir;
    ctx.departColumnNames = g_departColumnNames;
    const ItemTableOptions options = ItemTableOptionsToday(language == 1);
    wxPrintDialogData data(PrintData());
    if (preview) {
        auto* shown = new wxPrintPreview(new CItemTablePrintout(g_scenarioItems, ctx, options),
                                         new CItemTablePrintout(g_scenarioItems, ctx, options), &data);
        if (!shown->IsOk()) {
            delete shown;
            Ui().ShowMessage(ReasonText(Reason::PreviewNoPrinter), "Orvix", MsgIcon::Error);
            return;
        }
        ShowPrintPreview(this, shown, wxString::FromUTF8(LoadResString(57344)));
        return;
    }
    wxPrinter printer(&data);
    CItemTablePrintout printout(g_scenarioItems, ctx, options);
    if (printer.Print(this, &printout, true)) {
        // The copies and the printer chosen stay for the next print.
        PrintData() = printer.GetPrintDialogData().GetPrintData();
    } else if (wxPrinter::GetLastError() == wxPRINTER_ERROR) {
        Ui().ShowMessage(ReasonText(Reason::PrintFailed), "Orvix", MsgIcon::Error);
    }
}

} // namespace orvix
