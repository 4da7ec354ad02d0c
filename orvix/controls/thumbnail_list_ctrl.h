// The picture-browsing controls: the thumbnails of a folder's pictures, the
// thumbnails of a built-in image package, and one package picture shown
// fitted. Thumbnails are decoded and scaled on a worker thread, which never
// touches a window: it hands finished canvases over through a queue that
// the user-interface thread drains on a timer, inserting the items. Every
// result carries the generation of the folder or package it was made for,
// so a result from before a switch is dropped.
#pragma once

#include "platform/picture.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/window.h>

namespace orvix {

class CImagePackageList;

// The list and its worker, whatever the pictures come from.
class CThumbnailListBase : public wxListCtrl {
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
    // The item of the source's picture `index` (-1 when it got none); an
    // item's own source index is its item data.
    long FindSourceItem(size_t index) const;
    size_t SourceIndexOf(long item) const { return static_cast<size_t>(GetItemData(item)); }

protected:
    // One picture of the source: false when it gets no item.
    using Loader = std::function<bool(size_t index, Picture& picture, std::string& caption)>;
    // Empties the list and starts a worker over `count` pictures.
    void StartWorker(size_t count, Loader loader);

private:
    struct Result {
        unsigned generation;
        size_t index;  // the picture's place in its source
        std::string caption;
        Picture canvas;
    };
    bool HasPending() const;
    void Work(unsigned generation, size_t count, Loader loader);

    int m_width = 80, m_height = 80;
    wxImageList m_imageList;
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
    // The file name behind an item (the item's text).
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
