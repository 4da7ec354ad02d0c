// The picture-browsing controls: the thumbnails of a folder's pictures, the
// thumbnails of a built-in image package, and one package picture shown
// fitted. Thumbnails are decoded and scaled on a worker thread, which never
// touches a window and runs at a lower priority than the user-interface
// thread: it hands finished canvases over through a queue that the
// user-interface thread drains on a timer, inserting the items, a few
// milliseconds of work per tick at most. Every result carries the
// generation of the folder or package it was made for, so a result from
// before a switch is dropped.
//
// The lists draw their own grid of equal cells, filled row by row: adding
// an item costs the same with 20 or 2,000 items, and only the cells in
// view are painted. (A stock icon-view list lays out and measures every
// label again after each insert, which stalls the user-interface thread
// while a large folder fills.)
#pragma once

#include "platform/picture.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/scrolwin.h>
#include <wx/timer.h>
#include <wx/window.h>

namespace orvix {

class CImagePackageList;

// The list and its worker, whatever the pictures come from. Double click
// and Enter send wxEVT_LIST_ITEM_ACTIVATED, a click that changes the
// selection wxEVT_LIST_ITEM_SELECTED, both with the item's index.
class CThumbnailListBase : public wxScrolledCanvas {
public:
    CThumbnailListBase(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
    ~CThumbnailListBase() override;

    void SetImageSize(int width, int height);
    // Ends a running worker and waits for it; its pending results are
    // dropped.
    void StopWorker();
    // 1 while the worker builds thumbnails or results wait to be shown.
    bool IsBusy() const { return m_busy.load() || HasPending(); }
    int ThumbWidth() const { return m_width; }
    int ThumbHeight() const { return m_height; }
    // Shows every result that is ready now (the timer does this too).
    void DrainResults();
    unsigned Generation() const { return m_generation; }
    // The item of the source's picture `index` (-1 when it got none).
    long FindSourceItem(size_t index) const;
    // The source's picture index behind an item.
    size_t SourceIndexOf(long item) const { return m_items[static_cast<size_t>(item)].index; }

    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    // The caption shown under an item; empty for no such item.
    wxString GetItemText(long item) const;
    // The thumbnail of an item as shown (thumbnail size, a white frame
    // around the canvas); not valid for no such item.
    wxBitmap GetThumbnail(long item) const;
    void DeleteAllItems();
    long GetSelection() const { return m_selected; }
    void Select(long item);
    // The cell of an item in client coordinates (scrolled).
    wxRect GetItemRect(long item) const;
    // The item at a client point, or -1.
    long HitTest(const wxPoint& client) const;

protected:
    // One picture of the source: false when it gets no item.
    using Loader = std::function<bool(size_t index, Picture& picture, std::string& caption)>;
    // Empties the list and starts a worker over `count` pictures.
    void StartWorker(size_t count, Loader loader);
    // The caption an item was made with (bytes, as the loader gave it).
    const std::string& ItemCaption(long item) const { return m_items[static_cast<size_t>(item)].caption; }

private:
    struct Result {
        unsigned generation;
        size_t index;  // the picture's place in its source
        std::string caption;
        Picture canvas;
    };
    struct Item {
        size_t index = 0;  // the picture's place in its source
        std::string caption;
        wxString label;     // the caption as text
        wxString shown;     // the label cut to the cell, once measured
        Picture canvas;     // the thumbnail less its frame
        wxBitmap bitmap;    // made when first painted; kept for the latest few
    };
    bool HasPending() const;
    // Gives item i its bitmap (kept for the latest few items).
    void MakeBitmap(long i);
    void Work(unsigned generation, size_t count, Loader loader);
    int Columns() const;
    wxSize CellSize() const;
    void UpdateVirtualSize();
    void SendListEvent(wxEventType type, long item);
    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent&);
    void OnLeftDown(wxMouseEvent&);
    void OnLeftDClick(wxMouseEvent&);
    void OnKeyDown(wxKeyEvent&);

    int m_width = 80, m_height = 80;
    int m_labelHeight = 16;
    // A deque: growing it never moves the items already shown (moving a
    // large folder's canvases at once would stall the user-interface thread).
    std::deque<Item> m_items;
    std::deque<long> m_cached;  // items holding a bitmap, oldest first
    long m_selected = -1;
    std::thread m_worker;
    std::atomic<bool> m_run{false};
    std::atomic<bool> m_busy{false};
    unsigned m_generation = 0;
    mutable std::mutex m_lock;
    std::deque<Result> m_pending;
    wxTimer m_drainTimer;
};

class CThumbnailListCtrl : public CThumbnailListBase {
public:
    static constexpr wxWindowID kDefaultId = 1007;
    CThumbnailListCtrl(wxWindow* parent, wxWindowID id = kDefaultId, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize)
        : CThumbnailListBase(parent, id, pos, size) {}

    // Lists the folder's pictures anew (the path gets a trailing separator)
    // and starts making their thumbnails.
    void SetFolder(const std::string& folder);
    const std::string& GetFolder() const { return m_folder; }
    // The picture files found, in the order found (also those that get no
    // thumbnail).
    const std::vector<std::string>& FileNames() const { return m_names; }
    // The file name behind an item (its bytes, as listed).
    std::string GetItemFileName(long item) const;

private:
    std::string m_folder;
    std::vector<std::string> m_names;
};

class CPackageThumbnailListCtrl : public CThumbnailListBase {
public:
    CPackageThumbnailListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                              const wxSize& size = wxDefaultSize)
        : CThumbnailListBase(parent, id, pos, size) {}

    void SetImageSize(const CImagePackageList* packages, int width, int height);
    // Shows the pictures of the package at `path`; nothing when the file
    // does not exist or is not a loaded package.
    void SetPackage(const std::string& path);
    int GetPackageIndex() const { return m_package; }

private:
    const CImagePackageList* m_packages = nullptr;
    int m_package = -1;
    uint32_t m_key = 0;
    std::string m_path;
};

// One picture of a built-in image package, fitted into the control and
// centred (never enlarged).
class CPackageImageStatic : public wxWindow {
public:
    CPackageImageStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxDefaultSize);
    void SetImage(const CImagePackageList* packages, const std::string& path, int image);
    // Where the picture was drawn (0 sizes when nothing was).
    wxRect GetDestination() const { return m_dest; }

private:
    void OnPaint(wxPaintEvent&);
    const CImagePackageList* m_packages = nullptr;
    int m_package = -1;
    int m_image = -1;
    std::string m_path;
    wxRect m_dest;
};

// A decoded 24-bit picture as a wx image.
wxImage PictureToImage(const Picture& picture);

} // namespace orvix
