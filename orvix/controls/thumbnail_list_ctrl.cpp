/*
 * Fills scrolling thumbnail grids from a folder or an image package, and paints a single package
 * picture to fit its window. A derived list supplies a loader and a count; the worker thread runs
 * the loader, scales what it returns and queues the canvas, and a timer on the user-interface
 * thread turns queued canvases into items. The lock guards just the queue; items, selection and
 * generation belong to the user-interface thread. Cell positions are computed from the item number
 * and the client width whenever needed, so painting, hit testing and scrolling share the same
 * arithmetic.
 */
#include "thumbnail_list_ctrl.h"

#include "file_label.h"
#include "orvix/model/editor_geometry.h"
#include "orvix/render/image_package.h"
#include "orvix/render/thumbnail_source.h"

#include <chrono>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>
#include <wx/dcbuffer.h>
#include <wx/control.h>
#include <wx/settings.h>

namespace orvix {

namespace {

constexpr int kDrainMs = 10;
// The user-interface work of one tick (inserting items, making the
// bitmaps of the cells that show) stops after this long; the rest waits
// for the next tick, so timers and input never wait long for a filling
// folder.
constexpr std::chrono::milliseconds kDrainBudget{8};
constexpr int kCellGapX = 8;   // around each thumbnail in its cell
constexpr int kCellGapY = 6;
// Bitmaps made for painting are kept for this many items at most; the
// thumbnails themselves are held as 24-bit canvases.
constexpr size_t kBitmapCacheLimit = 256;

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The thumbnail as shown: the canvas inside a one-pixel white frame.
wxBitmap FramedThumbnail(const Picture& canvas, int width, int height) {
    // The canvas is two pixels smaller than the thumbnail in both directions: for 80 x 80 it is 78
    // x 78, placed at (1, 1), which leaves the white edge.
    return wxBitmap(PictureToImage(canvas).Size(wxSize(width, height), wxPoint(1, 1), 255, 255, 255));
}

} // namespace

// Picture rows hold blue, green, red, while wxImage wants red, green, blue, so the bytes are
// swapped pixel by pixel. Rows are fetched from the top because wxImage stores them in that order.
// An invalid picture gives an image that is not OK.
wxImage PictureToImage(const Picture& p) {
    if (!p.IsValid()) return wxImage();
    // The false skips clearing the buffer, since the loops below write all of it.
    wxImage img(static_cast<int>(p.Width()), static_cast<int>(p.Height()), false);
    unsigned char* dst = img.GetData();
    for (uint32_t y = 0; y < p.Height(); ++y) {
        const uint8_t* row = p.RowFromTop(y);
        for (uint32_t x = 0; x < p.Width(); ++x) {
            *dst++ = row[x * 3 + 2];
            *dst++ = row[x * 3 + 1];
            *dst++ = row[x * 3 + 0];
        }
    }
    return img;
}

CThumbnailListBase::CThumbnailListBase(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxScrolledCanvas(parent, id, pos, size, wxVSCROLL | wxBORDER_SUNKEN | wxWANTS_CHARS), m_drainTimer(this) {
    // OnPaint fills the whole background itself through a buffered DC, so a separate erase would
    // only add flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_labelHeight = GetCharHeight() + 2;
    ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_DEFAULT);
    // Horizontal scrolling is off; vertical positions count in steps of 8 pixels, which Select has
    // to convert to and from.
    SetScrollRate(0, 8);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { DrainResults(); }, m_drainTimer.GetId());
    Bind(wxEVT_PAINT, &CThumbnailListBase::OnPaint, this);
    Bind(wxEVT_SIZE, &CThumbnailListBase::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CThumbnailListBase::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CThumbnailListBase::OnLeftDClick, this);
    Bind(wxEVT_KEY_DOWN, &CThumbnailListBase::OnKeyDown, this);
}

// The worker uses this object's members and must be joined before they go; destroying a joinable
// std::thread would also end the program. Derived members are already gone here, so a loader must
// not refer to them.
CThumbnailListBase::~CThumbnailListBase() { StopWorker(); }

// The worker reads the size without a lock, so it is stopped before the size changes. The old
// canvases no longer fit and are dropped; the caller has to set the folder or package again to
// refill the list.
void CThumbnailListBase::SetImageSize(int width, int height) {
    StopWorker();
    DeleteAllItems();
    // At least 3, so that one pixel of picture remains inside the frame.
    m_width = std::max(3, width);
    m_height = std::max(3, height);
    UpdateVirtualSize();
}

bool CThumbnailListBase::HasPending() const {
    std::lock_guard<std::mutex> g(m_lock);
    return !m_pending.empty();
}

// The flag is looked at between pictures, so the join can last as long as the picture in hand.
// Only after the join is it certain that nothing more will be queued, which is why the queue is
// cleared last. Calling this with no worker running is harmless.
void CThumbnailListBase::StopWorker() {
    m_run = false;
    if (m_worker.joinable()) m_worker.join();
    m_busy = false;
    ++m_generation;
    std::lock_guard<std::mutex> g(m_lock);
    m_pending.clear();
}

void CThumbnailListBase::StartWorker(size_t count, Loader loader) {
    StopWorker();
    DeleteAllItems();
    // Both flags are set before the thread exists. Set afterwards, m_busy could overwrite the
    // false of a worker that had already finished, and the list would stay busy.
    m_run = true;
    m_busy = true;
    // The worker gets its own copy, taken after StopWorker has raised the number, and so never
    // reads the member.
    const unsigned generation = m_generation;
    m_worker = std::thread([this, generation, count, loader = std::move(loader)] { Work(generation, count, loader); });
    if (!m_drainTimer.IsRunning()) m_drainTimer.Start(kDrainMs);
}

void CThumbnailListBase::Work(unsigned generation, size_t count, Loader loader) {
    // Decoding is background work: on a busy machine the user-interface
    // thread goes first.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    const Picture placeholder = ThumbnailPlaceholder();
    const int innerW = m_width - 2, innerH = m_height - 2;
    for (size_t i = 0; i < count && m_run.load(); ++i) {
        Picture picture;
        std::string caption;
        // A picture that fails takes no item, so item numbers and source indexes drift apart: if
        // picture 1 of 0, 1, 2 fails, items 0 and 1 carry indexes 0 and 2.
        if (!loader(i, picture, caption)) continue;
        Result r{generation, i, std::move(caption), MakeThumbnailCanvas(picture, &placeholder, innerW, innerH)};
        picture = Picture();  // the decoded picture goes before the lock is taken
        std::lock_guard<std::mutex> g(m_lock);
        m_pending.push_back(std::move(r));
    }
    // Cleared after the last result is queued; IsBusy and DrainResults rely on this order.
    m_busy = false;
}

// A linear search. It also gives -1 for a picture whose result has not been drained yet.
long CThumbnailListBase::FindSourceItem(size_t index) const {
    for (size_t item = 0; item < m_items.size(); ++item)
        if (m_items[item].index == index) return static_cast<long>(item);
    return -1;
}

void CThumbnailListBase::DrainResults() {
    // Results are taken one at a time until the tick's budget is spent.
    const auto start = std::chrono::steady_clock::now();
    const size_t first = m_items.size();
    const wxRect view(wxPoint(0, 0), GetClientSize());
    std::vector<wxRect> shown;
    for (;;) {
        Result r;
        {
            // The lock is held just to take one result, so the worker is not kept waiting while
            // the item is built.
            std::lock_guard<std::mutex> g(m_lock);
            if (m_pending.empty()) break;
            r = std::move(m_pending.front());
            m_pending.pop_front();
        }
        if (r.generation != m_generation) continue;  // made for an earlier folder
        Item item;
        item.index = r.index;
        item.label = FileNameLabel(r.caption);
        // The label is made first, because this move empties the caption it is made from.
        item.caption = std::move(r.caption);
        item.canvas = std::move(r.canvas);
        m_items.push_back(std::move(item));
        // A cell that shows gets its bitmap now, within the budget, so the
        // paint that follows only draws.
        const long added = static_cast<long>(m_items.size()) - 1;
        // The item is already in the list, which GetItemRect needs to accept its number.
        const wxRect cell = GetItemRect(added);
        if (cell.Intersects(view)) {
            MakeBitmap(added);
            shown.push_back(cell);
        }
        // Tested after an item is added, so a tick makes progress even when one item alone uses up
        // the budget.
        if (std::chrono::steady_clock::now() - start >= kDrainBudget) break;
    }
    if (m_items.size() != first) {
        UpdateVirtualSize();
        // Only the new cells are drawn again, and only where they show.
        for (const wxRect& cell : shown) RefreshRect(cell, false);
    }
    // m_busy is read before the queue. Once it is false the last result is already queued, so an
    // empty queue then means the end; in the opposite order a result could slip in between and
    // stay there with the timer stopped.
    if (!m_busy.load() && !HasPending()) m_drainTimer.Stop();
}

// The oldest bitmap made is dropped first, regardless of when it was last painted. It can be made
// again from the canvas, which stays. The stored numbers remain valid because items are only
// appended or cleared all together.
void CThumbnailListBase::MakeBitmap(long i) {
    Item& item = m_items[static_cast<size_t>(i)];
    if (item.bitmap.IsOk()) return;
    item.bitmap = FramedThumbnail(item.canvas, m_width, m_height);
    m_cached.push_back(i);
    if (m_cached.size() > kBitmapCacheLimit) {
        m_items[static_cast<size_t>(m_cached.front())].bitmap = wxNullBitmap;
        m_cached.pop_front();
    }
}

wxString CThumbnailListBase::GetItemText(long item) const {
    if (item < 0 || item >= GetItemCount()) return wxString();
    return m_items[static_cast<size_t>(item)].label;
}

// Builds a fresh bitmap from the canvas and leaves the cache alone, so it also works for items not
// painted yet.
wxBitmap CThumbnailListBase::GetThumbnail(long item) const {
    if (item < 0 || item >= GetItemCount()) return wxBitmap();
    return FramedThumbnail(m_items[static_cast<size_t>(item)].canvas, m_width, m_height);
}

// A running worker is not stopped and would go on adding items, so StartWorker and SetImageSize
// stop it first.
void CThumbnailListBase::DeleteAllItems() {
    m_items.clear();
    m_cached.clear();
    m_selected = -1;
    Scroll(0, 0);
    UpdateVirtualSize();
    Refresh();
}

// Accepts -1 to clear the selection. No event is sent from here; the mouse and key handlers do
// that, so a selection made by code stays silent.
void CThumbnailListBase::Select(long item) {
    if (item < -1 || item >= GetItemCount() || item == m_selected) return;
    if (m_selected >= 0) RefreshRect(GetItemRect(m_selected), false);
    m_selected = item;
    if (item < 0) return;
    RefreshRect(GetItemRect(item), false);
    // Keep the selected cell in view.
    const wxRect cell = GetItemRect(item);
    int unitX = 0, unitY = 1;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    int viewX = 0, viewY = 0;
    GetViewStart(&viewX, &viewY);
    // The unit divides pixel distances below and must not be 0.
    unitY = std::max(1, unitY);
    if (cell.y < 0)
        Scroll(-1, viewY + cell.y / unitY - 1);
    else if (cell.GetBottom() >= GetClientSize().y)
        Scroll(-1, viewY + (cell.GetBottom() - GetClientSize().y) / unitY + 1);
}

wxSize CThumbnailListBase::CellSize() const {
    return wxSize(m_width + 2 * kCellGapX, m_height + m_labelHeight + 2 * kCellGapY);
}

// A client 500 pixels wide with 96-pixel cells gives 5 columns. A window narrower than one cell
// still gets 1, which keeps the divisions by the column count valid.
int CThumbnailListBase::Columns() const { return std::max(1, GetClientSize().x / CellSize().x); }

wxRect CThumbnailListBase::GetItemRect(long item) const {
    if (item < 0 || item >= GetItemCount()) return wxRect();
    const wxSize cell = CellSize();
    const int columns = Columns();
    // With 5 columns, item 7 is in column 2 of row 1, at (192, one cell height) before the scroll
    // offset is applied.
    const wxPoint at = CalcScrolledPosition(
        wxPoint(static_cast<int>(item % columns) * cell.x, static_cast<int>(item / columns) * cell.y));
    return wxRect(at, cell);
}

long CThumbnailListBase::HitTest(const wxPoint& client) const {
    const wxPoint p = CalcUnscrolledPosition(client);
    const wxSize cell = CellSize();
    const int columns = Columns();
    // Without the test on the right edge, a click in the strip beside the last column would count
    // as the first item of the next row: with 5 columns of 96, x = 490 divides to column 5.
    if (p.x < 0 || p.y < 0 || p.x >= columns * cell.x) return -1;
    const long item = static_cast<long>(p.y / cell.y) * columns + p.x / cell.x;
    return item < GetItemCount() ? item : -1;
}

void CThumbnailListBase::UpdateVirtualSize() {
    const wxSize cell = CellSize();
    const int columns = Columns();
    // Rounds up, so a part-filled row counts: 11 items in 5 columns give (11 + 4) / 5 = 3 rows,
    // and no items give 0.
    const int rows = (GetItemCount() + columns - 1) / columns;
    SetVirtualSize(columns * cell.x, rows * cell.y);
}

void CThumbnailListBase::SendListEvent(wxEventType type, long item) {
    wxListEvent e(type, GetId());
    e.SetEventObject(this);
    e.SetIndex(item);
    // The handler runs before this returns and may refill the list, so callers must not rely on
    // items or their numbers afterwards.
    GetEventHandler()->ProcessEvent(e);
}

void CThumbnailListBase::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX)));
    dc.Clear();
    if (m_items.empty()) return;
    dc.SetFont(GetFont());
    const wxSize cell = CellSize();
    const int columns = Columns();
    const wxSize client = GetClientSize();
    const int top = CalcUnscrolledPosition(wxPoint(0, 0)).y;
    // Rows cut by the top or bottom edge are included. With cells 109 high, a scroll offset of 200
    // and a client height of 300, rows 1 to 4 are visited; in 5 columns these are items 5 to 24,
    // or fewer if the list ends earlier.
    const long firstRow = std::max(0, top / cell.y);
    const long lastRow = (top + client.y) / cell.y;
    const long first = firstRow * columns;
    const long last = std::min<long>(GetItemCount() - 1, (lastRow + 1) * columns - 1);
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour highlightText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    const wxRegion& update = GetUpdateRegion();
    for (long i = first; i <= last; ++i) {
        Item& item = m_items[static_cast<size_t>(i)];
        const wxRect r = GetItemRect(i);
        // Tested before MakeBitmap, so a small repaint neither builds bitmaps for untouched cells
        // nor pushes others out of the cache.
        if (update.Contains(r) == wxOutRegion) continue;
        MakeBitmap(i);
        const wxBitmap& bmp = item.bitmap;
        const int x = r.x + kCellGapX, y = r.y + kCellGapY;
        if (i == m_selected) {
            dc.SetPen(wxPen(highlight, 2));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(x - 2, y - 2, m_width + 4, m_height + 4);
        }
        dc.DrawBitmap(bmp, x, y);
        // Measuring text is slow, so the shortened label is kept with the item. It stays right
        // because the cell width changes only in SetImageSize, which drops the items.
        if (item.shown.empty() && !item.label.empty())
            item.shown = wxControl::Ellipsize(item.label, dc, wxELLIPSIZE_END, cell.x - 4);
        const wxSize ext = dc.GetTextExtent(item.shown);
        const wxRect label(r.x + (cell.x - ext.x) / 2, y + m_height + 2, ext.x, ext.y);
        if (i == m_selected) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(highlight));
            dc.DrawRectangle(wxRect(label).Inflate(2, 0));
            dc.SetTextForeground(highlightText);
        } else {
            dc.SetTextForeground(text);
        }
        dc.DrawText(item.shown, label.x, label.y);
    }
}

void CThumbnailListBase::OnSize(wxSizeEvent& e) {
    // A new width can change the number of columns and move nearly every cell, hence the full
    // repaint.
    UpdateVirtualSize();
    Refresh();
    e.Skip();
}

void CThumbnailListBase::OnLeftDown(wxMouseEvent& e) {
    SetFocus();
    const long item = HitTest(e.GetPosition());
    // Clicking the selected item again sends nothing, and clicking empty space keeps the
    // selection.
    if (item >= 0 && item != m_selected) {
        Select(item);
        SendListEvent(wxEVT_LIST_ITEM_SELECTED, item);
    }
    e.Skip();
}

void CThumbnailListBase::OnLeftDClick(wxMouseEvent& e) {
    const long item = HitTest(e.GetPosition());
    if (item >= 0) SendListEvent(wxEVT_LIST_ITEM_ACTIVATED, item);
}

void CThumbnailListBase::OnKeyDown(wxKeyEvent& e) {
    // Besides having nothing to select, an empty list would give the clamp below an upper bound of
    // -1, under its lower bound of 0.
    if (m_items.empty()) {
        e.Skip();
        return;
    }
    const long columns = Columns();
    long to = m_selected;
    switch (e.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        if (m_selected >= 0) SendListEvent(wxEVT_LIST_ITEM_ACTIVATED, m_selected);
        return;
    case WXK_LEFT: to = m_selected - 1; break;
    case WXK_RIGHT: to = m_selected + 1; break;
    case WXK_UP: to = m_selected - columns; break;
    // With nothing selected, adding a row to -1 would land at the end of the first row instead of
    // on the first item.
    case WXK_DOWN: to = m_selected < 0 ? 0 : m_selected + columns; break;
    case WXK_HOME: to = 0; break;
    case WXK_END: to = GetItemCount() - 1; break;
    default: e.Skip(); return;
    }
    // Moves past an end stop at the first or last item: with 11 items in 5 columns, Down from 8
    // aims at 13 and lands on 10, and Up from 3 aims at -2 and lands on 0.
    to = std::clamp<long>(to, 0, GetItemCount() - 1);
    if (to != m_selected) {
        Select(to);
        SendListEvent(wxEVT_LIST_ITEM_SELECTED, to);
    }
}

void CThumbnailListCtrl::SetFolder(const std::string& folder) {
    std::string f = folder;
    if (f.empty() || f.back() != '/') f += '/';
    m_folder = f;
    StopWorker();
    std::vector<std::string> names;
    ScanPictureFolder(m_folder, names);
    m_names = names;
    // The path and names are captured as copies, so the worker does not touch members that the
    // next SetFolder replaces. Index i is the same as in FileNames, which lets SourceIndexOf lead
    // back to the file.
    StartWorker(names.size(), [dir = m_folder, names](size_t i, Picture& picture, std::string& caption) {
        caption = names[i];
        return LoadThumbnailPicture(dir + names[i], picture);
    });
}

std::string CThumbnailListCtrl::GetItemFileName(long item) const {
    if (item < 0 || item >= GetItemCount()) return {};
    return ItemCaption(item);
}

// The base call joins the worker, so once this returns no thread still decodes from the previous
// package list.
void CPackageThumbnailListCtrl::SetImageSize(const CImagePackageList* packages, int width, int height) {
    m_packages = packages;
    CThumbnailListBase::SetImageSize(width, height);
}

void CPackageThumbnailListCtrl::SetPackage(const std::string& path) {
    // A path that fails these checks leaves the current thumbnails and their worker as they are.
    if (!m_packages || !FileExists(path)) return;
    const int index = m_packages->FindPackageByPath(path);
    if (index < 0 || index >= m_packages->GetPackageCount()) return;
    m_package = index;
    m_key = m_packages->GetPackageHeader(index).key;
    m_path = path;
    const size_t count = m_packages->GetPackageHeader(index).imageCount;
    // The loader holds this pointer and the index rather than the control. The package list must
    // therefore stay alive, with its packages in the same places, until the worker has stopped.
    const CImagePackageList* packages = m_packages;
    StartWorker(count, [packages, index](size_t i, Picture& picture, std::string& caption) {
        const ImagePackageImageHeader h = packages->GetImageHeader(index, static_cast<int>(i), 1);
        if (h.width == 0) return false;
        if (!packages->DecodeImage(index, static_cast<int>(i), picture, 1)) return false;
        // A 640 by 480 picture is captioned "640 x 480", using the size actually decoded.
        caption = std::to_string(picture.Width()) + " x " + std::to_string(picture.Height());
        return true;
    });
}

CPackageImageStatic::CPackageImageStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CPackageImageStatic::OnPaint, this);
}

// A bad path keeps the previous picture. The image number is stored unchecked, as OnPaint tests it
// against the package before decoding.
void CPackageImageStatic::SetImage(const CImagePackageList* packages, const std::string& path, int image) {
    if (!packages || !FileExists(path)) return;
    const int index = packages->FindPackageByPath(path);
    if (index < 0 || index >= packages->GetPackageCount()) return;
    m_packages = packages;
    m_package = index;
    m_path = path;
    m_image = image;
    Refresh();
    // Paints at once instead of waiting for the event loop, so GetDestination can already reflect
    // the new picture.
    Update();
}

void CPackageImageStatic::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize client = GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)));
    dc.Clear();
    // Reset first, so that leaving early at any test below reports an empty rectangle. The picture
    // is decoded anew on each paint; nothing is cached here.
    m_dest = wxRect();
    if (!m_packages || m_package < 0 || !FileExists(m_path)) return;
    if (m_image < 0 || m_image >= m_packages->GetPackageHeader(m_package).imageCount) return;
    Picture picture;
    if (!m_packages->DecodeImage(m_package, m_image, picture, 1)) return;
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    // Four pixels less than the client, the width of the two-pixel border on both sides. In a tiny
    // window these limits can be zero or negative, and the size test after the fit keeps such
    // values away from Scale.
    const int aw = client.x - 4, ah = client.y - 4;
    const FitResult fit = FitPicture(static_cast<int>(picture.Width()), static_cast<int>(picture.Height()), aw, ah);
    if (fit.width <= 0 || fit.height <= 0) return;
    m_dest = wxRect(fit.x, fit.y, fit.width, fit.height);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    // Inflate changes the rectangle it is called on, so a copy is grown and m_dest keeps the
    // picture's own area. The picture drawn on top leaves just the border visible.
    dc.DrawRectangle(wxRect(m_dest).Inflate(2, 2));
    wxImage img = PictureToImage(picture).Scale(fit.width, fit.height, wxIMAGE_QUALITY_NEAREST);
    dc.DrawBitmap(wxBitmap(img), fit.x, fit.y);
}

} // namespace orvix
