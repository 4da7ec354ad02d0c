#include "thumbnail_list_ctrl.h"

#include "file_label.h"
#include "orvix/model/editor_geometry.h"
#include "orvix/render/image_package.h"
#include "orvix/render/thumbnail_source.h"

#include <filesystem>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace orvix {

namespace {

constexpr int kDrainMs = 10;
constexpr size_t kDrainBatch = 8;


bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

} // namespace

wxImage PictureToImage(const Picture& p) {
    if (!p.IsValid()) return wxImage();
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
    : wxListCtrl(parent, id, pos, size, wxLC_ICON | wxLC_AUTOARRANGE | wxBORDER_SUNKEN),
      m_imageList(80, 80, false, 1), m_drainTimer(this) {
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { DrainResults(); }, m_drainTimer.GetId());
}

CThumbnailListBase::~CThumbnailListBase() { StopWorker(); }

void CThumbnailListBase::SetImageSize(int width, int height) {
    StopWorker();
    DeleteAllItems();
    m_width = std::max(3, width);
    m_height = std::max(3, height);
    m_imageList.Create(m_width, m_height, false, 1);
    SetImageList(&m_imageList, wxIMAGE_LIST_NORMAL);
}

bool CThumbnailListBase::HasPending() const {
    std::lock_guard<std::mutex> g(m_lock);
    return !m_pending.empty();
}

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
    Freeze();
    DeleteAllItems();
    m_imageList.RemoveAll();
    Thaw();
    m_run = true;
    m_busy = true;
    const unsigned generation = m_generation;
    m_worker = std::thread([this, generation, count, loader = std::move(loader)] { Work(generation, count, loader); });
    if (!m_drainTimer.IsRunning()) m_drainTimer.Start(kDrainMs);
}

void CThumbnailListBase::Work(unsigned generation, size_t count, Loader loader) {
    const Picture placeholder = ThumbnailPlaceholder();
    const int innerW = m_width - 2, innerH = m_height - 2;
    for (size_t i = 0; i < count && m_run.load(); ++i) {
        Picture picture;
        std::string caption;
        if (!loader(i, picture, caption)) continue;
        Result r{generation, i, std::move(caption), MakeThumbnailCanvas(picture, &placeholder, innerW, innerH)};
        std::lock_guard<std::mutex> g(m_lock);
        m_pending.push_back(std::move(r));
    }
    m_busy = false;
}

long CThumbnailListBase::FindSourceItem(size_t index) const {
    for (long item = 0; item < GetItemCount(); ++item)
        if (static_cast<size_t>(GetItemData(item)) == index) return item;
    return -1;
}

void CThumbnailListBase::DrainResults() {
    // A few at a time, so the user-interface thread stays responsive while
    // a large folder fills.
    std::deque<Result> ready;
    {
        std::lock_guard<std::mutex> g(m_lock);
        const size_t n = std::min<size_t>(m_pending.size(), kDrainBatch);
        ready.insert(ready.end(), std::make_move_iterator(m_pending.begin()),
                     std::make_move_iterator(m_pending.begin() + static_cast<long>(n)));
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(n));
    }
    if (!ready.empty()) {
        Freeze();
        for (Result& r : ready) {
            if (r.generation != m_generation) continue;  // made for an earlier folder
            wxBitmap bmp(PictureToImage(r.canvas).Size(wxSize(m_width, m_height), wxPoint(1, 1),
                                                       255, 255, 255));
            const int image = m_imageList.Add(bmp);
            const long item = InsertItem(GetItemCount(), FileNameLabel(r.caption), image);
            if (item >= 0) SetItemData(item, static_cast<long>(r.index));
        }
        Thaw();
    }
    if (!m_busy.load() && !HasPending()) m_drainTimer.Stop();
}

void CThumbnailListCtrl::SetFolder(const std::string& folder) {
    std::string f = folder;
    if (f.empty() || f.back() != '/') f += '/';
    m_folder = f;
    StopWorker();
    std::vector<std::string> names;
    ScanPictureFolder(m_folder, names);
    m_names = names;
    StartWorker(names.size(), [dir = m_folder, names](size_t i, Picture& picture, std::string& caption) {
        caption = names[i];
        return LoadThumbnailPicture(dir + names[i], picture);
    });
}

std::string CThumbnailListCtrl::GetItemFileName(long item) const {
    if (item < 0 || item >= GetItemCount()) return {};
    const wxString text = GetItemText(item);
    for (const std::string& n : m_names)
        if (FileNameLabel(n) == text) return n;
    return text.utf8_string();
}

void CPackageThumbnailListCtrl::SetImageSize(const CImagePackageList* packages, int width, int height) {
    m_packages = packages;
    CThumbnailListBase::SetImageSize(width, height);
}

void CPackageThumbnailListCtrl::SetPackage(const std::string& path) {
    if (!m_packages || !FileExists(path)) return;
    const int index = m_packages->FindPackageByPath(path);
    if (index < 0 || index >= m_packages->GetPackageCount()) return;
    m_package = index;
    m_key = m_packages->GetPackageHeader(index).key;
    m_path = path;
    const size_t count = m_packages->GetPackageHeader(index).imageCount;
    const CImagePackageList* packages = m_packages;
    StartWorker(count, [packages, index](size_t i, Picture& picture, std::string& caption) {
        const ImagePackageImageHeader h = packages->GetImageHeader(index, static_cast<int>(i), 1);
        if (h.width == 0) return false;
        if (!packages->DecodeImage(index, static_cast<int>(i), picture, 1)) return false;
        caption = std::to_string(picture.Width()) + " x " + std::to_string(picture.Height());
        return true;
    });
}

CPackageImageStatic::CPackageImageStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CPackageImageStatic::OnPaint, this);
}

void CPackageImageStatic::SetImage(const CImagePackageList* packages, const std::string& path, int image) {
    if (!packages || !FileExists(path)) return;
    const int index = packages->FindPackageByPath(path);
    if (index < 0 || index >= packages->GetPackageCount()) return;
    m_packages = packages;
    m_package = index;
    m_path = path;
    m_image = image;
    Refresh();
    Update();
}

void CPackageImageStatic::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize client = GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)));
    dc.Clear();
    m_dest = wxRect();
    if (!m_packages || m_package < 0 || !FileExists(m_path)) return;
    if (m_image < 0 || m_image >= m_packages->GetPackageHeader(m_package).imageCount) return;
    Picture picture;
    if (!m_packages->DecodeImage(m_package, m_image, picture, 1)) return;
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    const int aw = client.x - 4, ah = client.y - 4;
    const FitResult fit = FitPicture(static_cast<int>(picture.Width()), static_cast<int>(picture.Height()), aw, ah);
    if (fit.width <= 0 || fit.height <= 0) return;
    m_dest = wxRect(fit.x, fit.y, fit.width, fit.height);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.DrawRectangle(wxRect(m_dest).Inflate(2, 2));
    wxImage img = PictureToImage(picture).Scale(fit.width, fit.height, wxIMAGE_QUALITY_NEAREST);
    dc.DrawBitmap(wxBitmap(img), fit.x, fit.y);
}

} // namespace orvix
