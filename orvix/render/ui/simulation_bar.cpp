#include "orvix/render/ui/simulation_bar.h"

#include <algorithm>
#include <cstring>

#include <cairo.h>
#include <gtk/gtk.h>

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/region.h>
#include <wx/image.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include "orvix/render/simulation_items.h"

namespace orvix {

namespace {

int g_testScreenWidth = 0;

int ScreenWidth() {
    if (g_testScreenWidth > 0) return g_testScreenWidth;
    return wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
}

uint16_t ClampToU16(uint32_t v) { return uint16_t(std::min<uint32_t>(v, 0xFFFF)); }

}  // namespace

// The LED area below the strip's caption. It paints what the bar has on
// screen and tells the bar its size. A picture larger than the area (a
// window too small for the board at its zoom) scrolls in it: its scroll
// bars stay in sight while they are needed, as a person looks for them,
// rather than the toolkit's indicators that show only under the pointer.
class SimulationLedWindow : public wxWindow {
public:
    SimulationLedWindow(wxWindow* parent, CSimulationBar* bar)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL), m_pBar(bar) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        // A window without its own font and colours asks the theme (and the
        // X server) for them at every paint, when its paint DC is made: it
        // keeps the inherited ones as its own.
        SetOwnFont(GetFont());
        SetOwnForegroundColour(GetForegroundColour());
        SetOwnBackgroundColour(GetBackgroundColour());
        if (GtkWidget* scrolled = GetHandle(); scrolled && GTK_IS_SCROLLED_WINDOW(scrolled))
            gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrolled), FALSE);
        SetScrollbar(wxHORIZONTAL, 0, 0, 0);
        SetScrollbar(wxVERTICAL, 0, 0, 0);
        Bind(wxEVT_PAINT, &SimulationLedWindow::OnPaint, this);
        Bind(wxEVT_SIZE, &SimulationLedWindow::OnSizeEvent, this);
        for (const wxEventType type :
             {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
              wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK,
              wxEVT_SCROLLWIN_THUMBRELEASE})
            Bind(wxEventTypeTag<wxScrollWinEvent>(type), &SimulationLedWindow::OnScroll, this);
        Bind(wxEVT_MOUSEWHEEL, &SimulationLedWindow::OnWheel, this);
    }
    CSimulationBar* m_pBar;

    // The scroll bars for the picture in the area as it is now, and the
    // picture placed for them.
    void FitScrolling() {
        if (!m_pBar) return;
        // In a sizer, the area's height follows whether the picture
        // scrolls sideways at the width it has (a splitter asks the bar).
        if (wxWindow* strip = GetParent(); strip && strip->GetParent() && strip->GetParent()->GetSizer()) {
            const int want = m_pBar->LedHeightFor(GetSize().x);
            if (want != GetMinSize().y) {
                SetMinSize(wxSize(-1, want));
                CallAfter([strip] {
                    strip->Layout();
                    strip->GetParent()->Layout();
                });
            }
        }
        const wxSize client = GetClientSize();
        const wxRect picture = m_pBar->PictureRect();
        // The picture and its margin of 5 pixels around, where it does not fit.
        const int across = picture.width >= client.x ? picture.width + 10 : 0;
        const int down = picture.height >= client.y ? picture.height + 10 : 0;
        m_scroll.x = Bar(wxHORIZONTAL, m_want.x, client.x, across);
        m_scroll.y = Bar(wxVERTICAL, m_want.y, client.y, down);
        m_pBar->m_scroll = m_scroll;
        m_pBar->OnSize(client.x, client.y);
    }

private:
    int Bar(int orient, int pos, int page, int range) {
        if (range <= page || page <= 0) {
            if (GetScrollRange(orient) != 0) SetScrollbar(orient, 0, 0, 0);
            return 0;
        }
        pos = std::clamp(pos, 0, range - page);
        if (GetScrollRange(orient) != range || GetScrollThumb(orient) != page || GetScrollPos(orient) != pos)
            SetScrollbar(orient, pos, page, range);
        return pos;
    }
    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        // The background around the picture; the picture covers the rest.
        wxRegion around(GetUpdateRegion());
        if (m_pBar) around.Subtract(m_pBar->PictureRect());
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(GetBackgroundColour()));
        for (wxRegionIterator it(around); it; ++it) dc.DrawRectangle(it.GetRect());
        // Only what was invalidated is drawn again: a frame that changed a
        // few rows converts and sends those rows alone.
        if (m_pBar) m_pBar->DrawCanvas(dc, GetUpdateRegion().GetBox());
    }
    void OnSizeEvent(wxSizeEvent& event) {
        event.Skip();
        FitScrolling();
        Refresh(true);
    }
    // A scroll step: 8 LED rows or columns.
    int Step(int orient) const {
        return std::max(1, m_pBar ? (orient == wxHORIZONTAL ? m_pBar->m_nZoomX : m_pBar->m_nZoomY) * 8 : 8);
    }
    void ScrollTo(int orient, int pos) {
        int& at = orient == wxHORIZONTAL ? m_scroll.x : m_scroll.y;
        pos = std::clamp(pos, 0, std::max(0, GetScrollRange(orient) - GetScrollThumb(orient)));
        if (pos == at) return;
        at = pos;
        (orient == wxHORIZONTAL ? m_want.x : m_want.y) = pos;
        SetScrollPos(orient, pos);
        FitScrolling();
        Refresh(false);
    }
    void OnScroll(wxScrollWinEvent& event) {
        const int orient = event.GetOrientation();
        const wxEventType type = event.GetEventType();
        const int page = orient == wxHORIZONTAL ? GetClientSize().x : GetClientSize().y;
        int pos = orient == wxHORIZONTAL ? m_scroll.x : m_scroll.y;
        if (type == wxEVT_SCROLLWIN_TOP) pos = 0;
        else if (type == wxEVT_SCROLLWIN_BOTTOM) pos = GetScrollRange(orient);
        else if (type == wxEVT_SCROLLWIN_LINEUP) pos -= Step(orient);
        else if (type == wxEVT_SCROLLWIN_LINEDOWN) pos += Step(orient);
        else if (type == wxEVT_SCROLLWIN_PAGEUP) pos -= page;
        else if (type == wxEVT_SCROLLWIN_PAGEDOWN) pos += page;
        else pos = event.GetPosition();
        ScrollTo(orient, pos);
    }
    // The wheel moves a step a notch (up and down; sideways with Shift or
    // a sideways wheel), where the picture scrolls that way.
    void OnWheel(wxMouseEvent& event) {
        const int orient =
            event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL || event.ShiftDown() ? wxHORIZONTAL : wxVERTICAL;
        if (GetScrollRange(orient) <= 0 || event.GetWheelDelta() <= 0) {
            event.Skip();
            return;
        }
        const int sign = event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL ? 1 : -1;
        const int by = sign * event.GetWheelRotation() * Step(orient) / event.GetWheelDelta();
        ScrollTo(orient, (orient == wxHORIZONTAL ? m_scroll.x : m_scroll.y) + by);
    }
    wxPoint m_scroll{0, 0};
    // Where the user scrolled to. What is shown is it held within the bars
    // of the moment: while the toolkit places the scroll bars again it
    // gives the whole area for a moment, and that must not move the
    // picture back for good.
    wxPoint m_want{0, 0};
};

wxDEFINE_EVENT(EVT_SIM_FRAME_READY, wxThreadEvent);

void CSimulationBar::SetScreenWidthForTesting(int width) { g_testScreenWidth = width; }

CSimulationBar::CSimulationBar() : m_lapTimer(this) {
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnItemDone(m_nPendingDone); }, m_lapTimer.GetId());
    Bind(EVT_SIM_FRAME_READY, [this](wxThreadEvent&) { OnFrameReady(); });
    // The engine's buffers stay empty until a window is created.
    FreeEffectContext(g_simEffectContext);
}

CSimulationBar::~CSimulationBar() {
    m_bRunAll = 0;
    m_bPlaying = 0;
    StopThread();
    FreeEngine();
    UnwatchSplitter();
    if (m_pStrip) {
        m_pLed->m_pBar = nullptr;
        m_pStrip->Unbind(wxEVT_DESTROY, &CSimulationBar::OnStripDestroyed, this);
        LeaveSplitter();
        // The bar dies with the main frame: take the strip with it.
        delete m_pStrip;
        m_pStrip = nullptr;
        m_pTitle = nullptr;
        m_pClose = nullptr;
        m_pLed = nullptr;
    }
}

wxWindow* CSimulationBar::GetLedWindow() const { return m_pLed; }

bool CSimulationBar::Create(wxWindow* parent, const EditorSettings& settings, bool changeDockedSize) {
    // The engine is re-made below; no worker may be on it.
    StopSimulation();
    DestroyWindow();
    ApplyBoardSettings(settings, changeDockedSize);
    if (!parent) return false;

    auto* strip = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "simulation");
    m_pStrip = strip;
    // The caption row: the title takes what the close button leaves, so
    // the two never overlap; a title wider than that is cut with an ellipsis.
    auto* caption = new wxPanel(strip, wxID_ANY);
    caption->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_ACTIVECAPTION));
    m_pTitle = new wxStaticText(caption, wxID_ANY, wxString::FromUTF8(m_layout.title), wxDefaultPosition,
                                wxDefaultSize, wxST_ELLIPSIZE_END | wxST_NO_AUTORESIZE);
    m_pTitle->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_CAPTIONTEXT));
    m_pTitle->SetMinSize(wxSize(m_pTitle->GetTextExtent(m_pTitle->GetLabel()).x, -1));
    // The multiplication sign: every interface face has it (the CJK faces
    // lack the heavier dingbat cross).
    auto* close = new wxButton(caption, wxID_CLOSE, wxString::FromUTF8("\u00D7"), wxDefaultPosition, wxDefaultSize,
                               wxBU_EXACTFIT | wxBORDER_NONE);
    m_pClose = close;
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_pTitle, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
    row->Add(close, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
    caption->SetSizer(row);

    m_pLed = new SimulationLedWindow(strip, this);
    // The strip is as high as the whole picture needs and as wide as its
    // parent. A board wider than the screen is shown at zoom 1, and all of
    // its rows still show. Where the window leaves the strip less, the
    // picture scrolls; the strip is never lower than its caption and room
    // for the scroll bars.
    m_nCaptionHeight = caption->GetBestSize().y;
    m_pLed->SetMinSize(wxSize(-1, LedHeightFor(parent->GetClientSize().x)));
    m_nLeastHeight = m_nCaptionHeight + std::min(PictureAreaHeight(), kLedLeastHeight);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(caption, 0, wxEXPAND);
    column->Add(m_pLed, 1, wxEXPAND);
    strip->SetSizer(column);
    // The close button hides the strip; View > Simulation Window shows it again.
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowStrip(false); });
    // The strip may go with its parent: forget it then.
    strip->Bind(wxEVT_DESTROY, &CSimulationBar::OnStripDestroyed, this);

    if (auto* splitter = dynamic_cast<wxSplitterWindow*>(parent)) {
        DockInSplitter(*splitter);
    } else if (wxSizer* docked = parent->GetSizer()) {
        docked->Add(strip, 0, wxEXPAND);
    } else {
        strip->SetSize(wxSize(std::max(m_sizeDocked.x, parent->GetClientSize().x), strip->GetBestSize().y));
    }
    parent->Layout();
    strip->Layout();
    m_pLed->FitScrolling();
    return true;
}

void CSimulationBar::DockInSplitter(wxSplitterWindow& splitter) {
    wxWindow* top = splitter.GetWindow1();
    if (!top || top == m_pStrip) return;
    WatchSplitter(splitter);
    if (splitter.IsSplit()) splitter.Unsplit(splitter.GetWindow2());
    // The sash is never dragged lower than that.
    m_pStrip->SetMinSize(wxSize(-1, m_nLeastHeight));
    // The sash counted from the bottom: the splitter may not have its shown
    // size yet, and every size it gets later fits the strip again.
    const int strip = StripHeightIn(splitter, splitter.GetClientSize().y);
    splitter.SplitHorizontally(top, m_pStrip, -(strip + splitter.GetSashSize()));
}

int CSimulationBar::StripHeightIn(const wxSplitterWindow& splitter, int height) const {
    const int least = std::max({splitter.GetMinimumPaneSize(), m_pStrip->GetMinHeight(), 1});
    int strip = m_nChosenStripHeight;
    if (strip <= 0) {
        // The whole picture, but never more than half: the list above
        // keeps its rows, and the sash gives either side more.
        strip = m_nCaptionHeight + LedHeightFor(splitter.GetClientSize().x);
        if (height > 0) strip = std::min(strip, height / 2);
    }
    if (height > 0) {
        // The window above keeps the least height it asks for; a picture
        // the strip then cannot hold scrolls in it.
        const wxWindow* above = splitter.GetWindow1();
        const int aboveLeast = std::max(splitter.GetMinimumPaneSize(), above ? above->GetMinHeight() : 0);
        strip = std::min(strip, height - splitter.GetSashSize() - aboveLeast);
    }
    return std::max(strip, least);
}

void CSimulationBar::WatchSplitter(wxSplitterWindow& splitter) {
    if (m_pSplitter.get() == &splitter) return;
    UnwatchSplitter();
    m_pSplitter = &splitter;
    m_nChosenStripHeight = 0;
    // Ahead of the splitter's own size handler, which then lays the windows
    // out at the position set here.
    splitter.Bind(wxEVT_SIZE, &CSimulationBar::OnSplitterSize, this);
    splitter.Bind(wxEVT_SPLITTER_SASH_POS_CHANGING, &CSimulationBar::OnSashDragged, this);
}

void CSimulationBar::UnwatchSplitter() {
    if (wxSplitterWindow* splitter = m_pSplitter.get()) {
        splitter->Unbind(wxEVT_SIZE, &CSimulationBar::OnSplitterSize, this);
        splitter->Unbind(wxEVT_SPLITTER_SASH_POS_CHANGING, &CSimulationBar::OnSashDragged, this);
    }
    m_pSplitter = nullptr;
}

void CSimulationBar::OnSplitterSize(wxSizeEvent& event) {
    event.Skip();
    wxSplitterWindow* splitter = m_pSplitter.get();
    if (!splitter || event.GetEventObject() != splitter || !m_pStrip || splitter->GetWindow2() != m_pStrip) return;
    const int height = event.GetSize().y;
    if (height <= 0) return;
    splitter->SetSashPosition(height - splitter->GetSashSize() - StripHeightIn(*splitter, height), false);
}

// Only the mouse moves the sash with this event, at every step of a drag
// and where it ends: the user's choice. The events of splitters inside the
// view come up here too and are passed by.
void CSimulationBar::OnSashDragged(wxSplitterEvent& event) {
    event.Skip();
    wxSplitterWindow* splitter = m_pSplitter.get();
    if (!splitter || event.GetEventObject() != splitter || !m_pStrip || splitter->GetWindow2() != m_pStrip) return;
    m_nChosenStripHeight = splitter->GetClientSize().y - event.GetSashPosition() - splitter->GetSashSize();
}

void CSimulationBar::LeaveSplitter() {
    // A splitter keeps its windows by pointer: it lets go of the strip
    // before the strip goes.
    auto* splitter = m_pStrip ? dynamic_cast<wxSplitterWindow*>(m_pStrip->GetParent()) : nullptr;
    if (splitter && splitter->GetWindow2() == m_pStrip) splitter->Unsplit(m_pStrip);
}

void CSimulationBar::ShowStrip(bool show) {
    if (!m_pStrip || m_pStrip->IsShown() == show) return;
    if (auto* splitter = dynamic_cast<wxSplitterWindow*>(m_pStrip->GetParent())) {
        if (show) DockInSplitter(*splitter);
        else splitter->Unsplit(m_pStrip);
        return;
    }
    m_pStrip->Show(show);
    if (wxWindow* parent = m_pStrip->GetParent()) parent->Layout();
}

bool CSimulationBar::IsStripShown() const { return m_pStrip && m_pStrip->IsShown(); }

void CSimulationBar::OnStripDestroyed(wxWindowDestroyEvent& event) {
    event.Skip();
    if (m_pStrip && event.GetEventObject() == m_pStrip) {
        m_pStrip = nullptr;
        m_pTitle = nullptr;
        m_pClose = nullptr;
        m_pLed = nullptr;
    }
}

void CSimulationBar::DestroyWindow() {
    if (!m_pStrip) return;
    m_pLed->m_pBar = nullptr;
    m_pStrip->Unbind(wxEVT_DESTROY, &CSimulationBar::OnStripDestroyed, this);
    wxWindow* parent = m_pStrip->GetParent();
    LeaveSplitter();
    // Leaves the parent's sizer with it.
    m_pStrip->Destroy();
    m_pStrip = nullptr;
    m_pTitle = nullptr;
    m_pClose = nullptr;
    m_pLed = nullptr;
    if (auto* splitter = dynamic_cast<wxSplitterWindow*>(parent)) splitter->UpdateSize();
    else if (parent) parent->Layout();
}

void CSimulationBar::ApplyBoardSettings(const EditorSettings& s, bool changeDockedSize) {
    m_settings = s;
    const SimulationGeometry before = m_layout.geometry;
    SimulationGeometry g;
    g.boardWidth = s.PANELX;
    g.boardHeight = s.PANELY;
    g.moduleWidth = s.MODULEX;
    g.moduleHeight = s.MODULEY;
    g.zoomX = s.DOTX;
    g.zoomY = s.DOTY;
    g.grid = s.BOARDLINE != 0;
    m_layout = ComputeSimulationLayout(g, ScreenWidth());
    const SimulationGeometry& c = m_layout.geometry;
    // A new board, zoom or grid: the strip fits the new picture.
    if (c != before) m_nChosenStripHeight = 0;
    m_nBoardWidth = c.boardWidth;
    m_nBoardHeight = c.boardHeight;
    m_nModuleWidth = c.moduleWidth;
    m_nModuleHeight = c.moduleHeight;
    m_nZoomX = c.zoomX;
    m_nZoomY = c.zoomY;
    m_bGrid = c.grid ? 1 : 0;
    m_nImageFormat = s.IMAGEFORMAT;
    m_crFirstLed = uint32_t(s.FIRSTLED);
    m_crSecondLed = uint32_t(s.SECONDLED);
    m_bChangeDockedSize = changeDockedSize ? 1 : 0;
    m_sizeFloating = m_sizeDocked = wxSize(m_layout.defaultWidth, m_layout.defaultHeight);
    InitEngine();
}

void CSimulationBar::InitRegion() {
    m_defaultItem = ScenarioItem{};
    m_defaultItem.type = ITEM_REGION;
    m_defaultItem.subCount = 1;
    m_defaultItem.region = ItemRegion{0, 0, ClampToU16(uint32_t(m_nBoardWidth)),
                                      ClampToU16(uint32_t(m_nBoardHeight))};
    m_defaultItem.effect.settings = EffectSettings{1, 30, 30};
    ImageFileEntry entry;
    entry.attribute = 1;
    entry.value = 0xFF0000;
    m_defaultItem.images.push_back(entry);
}

void CSimulationBar::InitEngine() {
    InitRegion();
    EffectContext& c = g_simEffectContext;
    FreeEffectContext(c);
    // The sizes were brought into range by the layout; a failed allocation
    // leaves the context without buffers, and the driver refuses to run on it.
    InitEffectCanvas(c, m_nBoardWidth, m_nBoardHeight, m_nImageFormat);
    InitRegionFrame(c.regionFrame, m_nBoardWidth, m_nBoardHeight, m_nImageFormat);
    InitSourceImage(c.source, m_nBoardWidth, m_nBoardHeight, 1, m_nImageFormat);
    const ItemRegion& r = m_defaultItem.region;
    SetEffectRegion(c.region, r.x, r.y, r.width, r.height);
    InitEffectWorkArea(c.canvas, c.region, c.work);
    InitPanZoomFromRegion(c.panZoom, c.region);
    m_shownCanvas.assign(c.canvas.size, 0);
    m_bPictureStale = true;
    // Frames of earlier runs still in the mailbox are never shown on the
    // new canvas: take them out unseen (the mailbox keeps counting), and the
    // next frame is posted whatever it holds.
    m_worker.Frames().Take(m_takenFrame, m_nFrameSeq);
    m_worker.Frames().Forget();
    RefreshLed();
}

void CSimulationBar::FreeEngine() {
    StopThread();
    FreeEffectContext(g_simEffectContext);
}

int CSimulationBar::LedHeightFor(int width) const {
    // A picture wider than the strip scrolls sideways: the strip is higher
    // by that scroll bar, so every row still shows.
    const int pictureWidth = m_layout.pictureWidth * m_layout.geometry.zoomX;
    return PictureAreaHeight() + (width > 0 && pictureWidth >= width ? SidewaysBarHeight() : 0);
}

int CSimulationBar::SidewaysBarHeight() const {
    int least = 0, natural = 0;
    if (m_pLed)
        if (GtkWidget* scrolled = m_pLed->GetHandle(); scrolled && GTK_IS_SCROLLED_WINDOW(scrolled))
            if (GtkWidget* bar = gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(scrolled)))
                gtk_widget_get_preferred_height(bar, &least, &natural);
    return natural > 0 ? natural : wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y);
}

int CSimulationBar::PictureAreaHeight() const {
    return m_layout.pictureHeight * m_layout.geometry.zoomY + 10;
}

void CSimulationBar::OnSize(int cx, int cy) {
    const int width = m_layout.pictureWidth * m_layout.geometry.zoomX;
    const int height = m_layout.pictureHeight * m_layout.geometry.zoomY;
    m_ptOrigin.x = width < cx ? (cx - width) / 2 : 5 - m_scroll.x;
    m_ptOrigin.y = height < cy ? (cy - height) / 2 : 5 - m_scroll.y;
}

LedPictureInput CSimulationBar::PictureInput() {
    const EffectCanvas& canvas = g_simEffectContext.canvas;
    LedPictureInput in;
    in.canvas = m_shownCanvas.size() >= canvas.size && canvas.size ? m_shownCanvas.data() : nullptr;
    in.canvasWidth = canvas.width;
    in.canvasHeight = canvas.height;
    in.format = m_nImageFormat;
    in.firstLed = m_crFirstLed;
    in.secondLed = m_crSecondLed;
    // Set and cleared by the item rendering on this thread only.
    in.jitter = canvas.jitter != 0;
    in.jitterSeed = m_nJitterSeed;
    return in;
}

void CSimulationBar::DrawCanvas(wxDC& dc, const wxRect& area) {
    LedPictureInput in = PictureInput();
    // A shaking picture is shaken anew at every paint.
    if (m_bPictureStale || in.jitter || m_picture.empty()) {
        in.jitterSeed = m_nJitterSeed++;
        if (!BuildLedPicture(m_layout, in, m_picture)) return;
        m_bPictureStale = false;
    }
    const int w = m_layout.pictureWidth * m_layout.geometry.zoomX;
    const int h = m_layout.pictureHeight * m_layout.geometry.zoomY;
    int top = 0, bottom = h;
    if (!area.IsEmpty()) {
        top = std::clamp(area.y - m_ptOrigin.y, 0, h);
        bottom = std::clamp(area.GetBottom() + 1 - m_ptOrigin.y, 0, h);
    }
    if (bottom <= top || w <= 0) return;
    if (DrawPictureRows(dc, top, bottom)) return;
    // The rows in the area only, straight from the picture (no copy).
    wxImage image(w, bottom - top, m_picture.data() + size_t(top) * size_t(w) * 3, true);
    dc.DrawBitmap(wxBitmap(image), m_ptOrigin.x, m_ptOrigin.y + top);
}

wxRect CSimulationBar::PictureRect() const {
    return wxRect(m_ptOrigin.x, m_ptOrigin.y, m_layout.pictureWidth * m_layout.geometry.zoomX,
                  m_layout.pictureHeight * m_layout.geometry.zoomY);
}

void CSimulationBar::PictureSurfaceDeleter::operator()(cairo_surface_t* surface) const {
    cairo_surface_destroy(surface);
}

bool CSimulationBar::DrawPictureRows(wxDC& dc, int top, int bottom) {
    // A bitmap made from the picture at every paint costs two allocations
    // and two conversions of the whole band (image to pixbuf to surface);
    // the kept surface takes the band's rows once and is painted as it is.
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (!cr) return false;
    const wxRect picture = PictureRect();
    const int w = picture.width, h = picture.height;
    if (!m_pictureSurface || cairo_image_surface_get_width(m_pictureSurface.get()) != w ||
        cairo_image_surface_get_height(m_pictureSurface.get()) != h) {
        m_pictureSurface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
        if (cairo_surface_status(m_pictureSurface.get()) != CAIRO_STATUS_SUCCESS) {
            m_pictureSurface.reset();
            return false;
        }
    }
    cairo_surface_t* surface = m_pictureSurface.get();
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    if (!data) return false;
    for (int y = top; y < bottom; ++y) {
        const uint8_t* from = m_picture.data() + size_t(y) * size_t(w) * 3;
        auto* to = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < w; ++x, from += 3)
            to[x] = uint32_t(from[0]) << 16 | uint32_t(from[1]) << 8 | uint32_t(from[2]);
    }
    cairo_surface_mark_dirty_rectangle(surface, 0, top, w, bottom - top);
    cairo_save(cr);
    cairo_set_source_surface(cr, surface, picture.x, picture.y);
    cairo_rectangle(cr, picture.x, picture.y + top, w, bottom - top);
    cairo_fill(cr);
    cairo_restore(cr);
    return true;
}

void CSimulationBar::RefreshLed() {
    if (m_pLed) {
        m_pLed->Refresh(false);
        m_pLed->Update();
    }
}

// ---- player -----------------------------------------------------------------

void CSimulationBar::Run(std::vector<ScenarioItem>& items, int selectedRow) {
    if (items.empty() || m_bPlaying) return;
    if (selectedRow < 0 || selectedRow >= int(items.size())) selectedRow = 0;
    m_bRunAll = 1;
    StartSimulation(&items, selectedRow);
}

int CSimulationBar::StartSimulation(std::vector<ScenarioItem>* items, int index) {
    if (!items || CountTimedItems(*items, index) <= 0) return 0;
    if (index < 0 || index >= int(items->size())) index = 0;
    m_pItems = items;
    m_nItemIndex = index;
    m_nUntimedInARow = 0;
    ScenarioItem item = (*items)[size_t(index)];
    ResetPanZoom(g_simEffectContext);
    m_tabPositions = CurrentSettings().TABPOS;
    if (PlayItem(item) == 0xFF) StopSimulation();
    return 0;
}

int CSimulationBar::StopSimulation() {
    m_bRunAll = 0;
    // Whatever was posted before is stale from here on.
    m_nPendingDone = 0;
    m_lapTimer.Stop();
    StopThread();
    m_bPlaying = 0;
    ShowContextCanvas();
    return 0;
}

void CSimulationBar::StartThread() {
    EffectContext& c = g_simEffectContext;
    if (!EffectContextReady(c)) {
        // Without its buffers no item can play; stop instead of walking the
        // scenario in a loop that shows nothing.
        m_bRunAll = 0;
        m_bPlaying = 0;
        m_nPendingDone = 0;
        return;
    }
    m_bPlaying = 1;
    m_nUntimedInARow = 0;
    const uint64_t token = ++m_nDoneSeq;
    m_nPendingDone = token;
    EffectDriverHooks hooks;
    hooks.clock = m_pClock;
    // The worker renders clock frames and the frames of animations and
    // movies itself, from its own copy of the stored item and of what the
    // rendering reads; it never touches the window's members.
    const uint16_t format = m_nImageFormat;
    const ItemRenderEnvironment env = RenderEnvironment();
    auto rendered = std::make_shared<BoardImage>();
    uint8_t repeatLowByte = 0;
    hooks.drawClock = [format, clock = m_wallClock, rendered](EffectContext& context) {
        RenderClock(context, format, clock, *rendered);
    };
    if (m_pItems && m_nItemIndex >= 0 && m_nItemIndex < int(m_pItems->size())) {
        const ScenarioItem& stored = (*m_pItems)[size_t(m_nItemIndex)];
        repeatLowByte = uint8_t(stored.tail.repeatCount & 0xFF);
        hooks.renderItem = [stored, env, format, rendered](EffectContext& context, uint32_t frameIndex) {
            EffectItemFrame frame;
            ScenarioItem copy = stored;
            const ItemRenderResult r = orvix::RenderItem(copy, format, int(frameIndex), env, *rendered);
            frame.ok = r.fileOk && r.made && ConvertBoardImage(context.source, *rendered);
            frame.settings = copy.effect.settings;
            frame.frameCount = uint32_t(copy.effect.reserved) << 16 | copy.effect.settings.frames;
            return frame;
        };
    }
    EffectWorker::Callbacks callbacks;
    callbacks.frameReady = [this](uint64_t) {
        // One posted call at a time; the UI takes the newest frame.
        if (!m_bPaintPosted.exchange(true)) QueueEvent(new wxThreadEvent(EVT_SIM_FRAME_READY));
    };
    callbacks.done = [this, token](uint64_t, const EffectPassStats&) {
        CallAfter([this, token] { OnItemDone(token); });
    };
    m_worker.Start(EffectWorker::Mode::Simulation, c, std::move(hooks), std::move(callbacks), repeatLowByte);
}

void CSimulationBar::StopThread() {
    m_worker.Stop();
    m_bPlaying = 0;
}

void CSimulationBar::ResetRegion() {
    EffectContext& c = g_simEffectContext;
    SetEffectRegion(c.region, 0, 0, c.canvas.width, c.canvas.height);
    InitRegionFrame(c.regionFrame, c.canvas.width, c.canvas.height, m_nImageFormat);
}

const EditorSettings& CSimulationBar::CurrentSettings() const {
    if (m_settingsSource)
        if (const EditorSettings* s = m_settingsSource()) return *s;
    return m_settings;
}

void CSimulationBar::PostItemDone() {
    const uint64_t token = ++m_nDoneSeq;
    m_nPendingDone = token;
    // A whole lap of items without display time (counters and pictures
    // whose rendering comes later) would spin the user-interface thread:
    // from the second lap on each such item waits a little.
    if (m_pItems && ++m_nUntimedInARow > m_pItems->size()) {
        m_lapTimer.StartOnce(kIdleLapItemMs);
        return;
    }
    CallAfter([this, token] { OnItemDone(token); });
}

uint8_t CSimulationBar::PlayItem(ScenarioItem& item) {
    const EditorSettings& settings = CurrentSettings();
    if (m_crFirstLed != uint32_t(settings.FIRSTLED) || m_crSecondLed != uint32_t(settings.SECONDLED))
        m_bPictureStale = true;
    m_crFirstLed = uint32_t(settings.FIRSTLED);
    m_crSecondLed = uint32_t(settings.SECONDLED);
    StopThread();
    EffectContext& c = g_simEffectContext;

    auto startTimed = [&](uint16_t number, uint16_t delay, uint16_t frames) {
        SetEffect(c.settings, number, delay, frames);
        if (!InitEffectWorkArea(c.canvas, c.region, c.work)) {
            m_bRunAll = 0;
            m_bPlaying = 0;
            m_nPendingDone = 0;
            return;
        }
        StartThread();
    };

    switch (item.type) {
    case ITEM_IMAGE:
    case ITEM_CHAR_LINE:
    case ITEM_BUILTIN_IMAGE:
    case ITEM_COLOR:
    case ITEM_TEXT:
    case ITEM_RTF:
    case ITEM_EXTERNAL_INFO:
    case ITEM_NO_ACCIDENT:
    case ITEM_DDAY:
    case ITEM_DEPT_NO_ACCIDENT:
        m_bPlaying = 1;
        RenderItem(item, m_nImageFormat, 0);
        PostItemDone();
        break;
    case ITEM_REGION: {
        m_bPlaying = 1;
        const ItemRegion r = FitRegionToBoard(item.region, c.canvas.width, c.canvas.height);
        SetEffectRegion(c.region, r.x, r.y, r.width, r.height);
        InitRegionFrame(c.regionFrame, r.width, r.height, m_nImageFormat);
        PostItemDone();
        break;
    }
    case ITEM_WAIT:
        startTimed(EFFECT_PLAIN_WAIT, item.waitUnit, item.waitAmount);
        break;
    case ITEM_EFFECT:
        startTimed(item.effect.settings.number, item.effect.settings.delay, item.effect.settings.frames);
        break;
    case ITEM_ANIMATION:
    case ITEM_MOVIE:
        // Frame 0 is rendered here; the worker renders the others. An
        // item that made no picture is passed over.
        m_bPlaying = 1;
        if (!RenderItem(item, m_nImageFormat, 0) ||
            (item.effect.settings.number != EFFECT_ANIMATED_PICTURE &&
             item.effect.settings.number != EFFECT_REPEATED_ITEM)) {
            PostItemDone();
            break;
        }
        startTimed(item.effect.settings.number, item.effect.settings.delay, item.effect.settings.frames);
        break;
    case ITEM_CLOCK:
        c.clockStyle = item.clockStyle;
        c.clockSeconds = item.clockSeconds;
        startTimed(EFFECT_CLOCK, 100, ClampToU16(uint32_t(item.clockSeconds) * 10));
        break;
    case ITEM_REGION_EFFECT: {
        // Each region effect starts where the previous one ended.
        PanZoomPath path = item.panZoom;
        path.startX = c.panZoom.endX;
        path.startY = c.panZoom.endY;
        path.startWidth = c.panZoom.endWidth;
        path.startHeight = c.panZoom.endHeight;
        c.panZoom = path;
        // The step plans its own frame count; any non-zero count lets it
        // run (an item stored with 0 steps would otherwise never move).
        startTimed(EFFECT_PAN_ZOOM, path.duration, std::max<uint16_t>(path.steps, 1));
        break;
    }
    case ITEM_TIME_SCHEDULE:
    case ITEM_BRIGHTNESS:
    case ITEM_KEY_ID:
    case ITEM_DATE_SCHEDULE:
    case ITEM_ANNUAL_SCHEDULE:
    case ITEM_EXTERNAL_OUTPUT:
        m_bPlaying = 0;
        PostItemDone();
        break;
    case ITEM_TAB:
        m_tabPositions = item.tabs;
        m_bPlaying = 0;
        PostItemDone();
        break;
    default:
        return 0xFF;
    }
    return 0;
}

ItemRenderEnvironment CSimulationBar::RenderEnvironment() const {
    const EffectContext& c = g_simEffectContext;
    ItemRenderEnvironment env;
    env.regionWidth = c.regionFrame.width;
    env.regionHeight = c.regionFrame.height;
    env.fontDir = m_strFontDir;
    env.imagePackageDir = m_strImagePackageDir;
    env.imagePackages = m_pImagePackages;
    env.tabPositions = m_tabPositions;
    if (m_boardValuesSource) env.boardValues = m_boardValuesSource();
    env.clock = m_wallClock;
    return env;
}

bool CSimulationBar::RenderItem(ScenarioItem& item, uint16_t format, int frameIndex) {
    EffectContext& c = g_simEffectContext;
    c.canvas.jitter = 0;
    BoardImage image;
    const ItemRenderResult made = orvix::RenderItem(item, format, frameIndex, RenderEnvironment(), image);
    if (!made.fileOk) return false;
    if (!made.made) return true;
    m_pRendered = std::make_unique<BoardImage>(std::move(image));
    ConvertBoardImage(c.source, *m_pRendered);
    c.canvas.jitter = made.jitter ? 1 : 0;
    return true;
}

void CSimulationBar::OnItemDone(uint64_t token) {
    if (token == 0 || token != m_nPendingDone) return;  // a notice of a stopped run
    m_nPendingDone = 0;
    ++m_nItemsDone;
    // The worker that posted it has ended; take its last frame.
    OnFrameReady();
    if (!m_bRunAll || !m_pItems || m_pItems->empty()) {
        m_bPlaying = 0;
        return;
    }
    int index = m_nItemIndex + 1;
    if (index >= int(m_pItems->size())) index = 0;
    m_nItemIndex = index;
    ScenarioItem item = (*m_pItems)[size_t(index)];
    if (index == 0) {
        ResetRegion();
        ResetPanZoom(g_simEffectContext);
        m_tabPositions = CurrentSettings().TABPOS;
    }
    if (PlayItem(item) == 0xFF) {
        m_bRunAll = 0;
        m_bPlaying = 0;
    }
}

void CSimulationBar::OnFrameReady() {
    m_bPaintPosted.store(false);
    int32_t w = 0, h = 0;
    if (!m_worker.Frames().Take(m_takenFrame, m_nFrameSeq)) return;
    m_worker.Frames().CanvasSize(w, h);
    const EffectCanvas& canvas = g_simEffectContext.canvas;
    // A frame of a canvas made before the window was re-created is dropped.
    if (w != canvas.width || h != canvas.height || m_takenFrame.size() != canvas.size) return;
    // The canvas rows the frame changed.
    const size_t rowBytes = canvas.height > 0 ? size_t(canvas.size) / size_t(canvas.height) : 0;
    int first = -1, last = -1;
    if (m_shownCanvas.size() == m_takenFrame.size() && rowBytes) {
        for (int y = 0; y < canvas.height; ++y) {
            const size_t at = size_t(y) * rowBytes;
            if (std::memcmp(m_shownCanvas.data() + at, m_takenFrame.data() + at, rowBytes) == 0) continue;
            if (first < 0) first = y;
            last = y;
        }
    } else {
        m_bPictureStale = true;
    }
    m_shownCanvas.swap(m_takenFrame);
    ++m_nShownFrames;
    if (!m_bPictureStale && first >= 0) {
        int top = 0, height = 0;
        if (UpdateLedPictureRows(m_layout, PictureInput(), first, last, m_picture, top, height)) {
            if (m_pLed && height > 0) {
                const int w = m_layout.pictureWidth * m_layout.geometry.zoomX;
                m_pLed->RefreshRect(wxRect(m_ptOrigin.x, m_ptOrigin.y + top, w, height), false);
                // Painted as the frame arrives: with the paint left to the
                // loop, a play of every kind of item stopped advancing after
                // its movie.
                m_pLed->Update();
            }
        } else {
            m_bPictureStale = true;
        }
    }
    if (m_bPictureStale) RefreshLed();
    if (m_onFrameShown) m_onFrameShown();
}

void CSimulationBar::ShowContextCanvas() {
    // Only called while no worker runs.
    const EffectCanvas& canvas = g_simEffectContext.canvas;
    if (canvas.pixels && canvas.size) {
        m_shownCanvas.assign(canvas.pixels.get(), canvas.pixels.get() + canvas.size);
        m_bPictureStale = true;
        RefreshLed();
    }
}

}  // namespace orvix
