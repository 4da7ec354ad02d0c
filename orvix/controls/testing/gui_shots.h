// GUI test helpers: pump for a span, and save what a window shows on the
// screen (under Xvfb) as a PNG.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <wx/app.h>
#include <wx/imagpng.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/window.h>

#include "orvix/controls/testing/gui_pump.h"

namespace orvix::test {

inline void PumpEvents() {
    if (!wxTheApp) return;
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
}

// The same wait as gui_pump.h's, for callers that give a duration.
template <typename Pred>
bool PumpUntil(Pred pred, std::chrono::milliseconds limit) {
    return PumpUntil(pred, long(limit.count()));
}

inline void PumpFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// What the screen shows in `r` (screen coordinates).
inline wxImage ScreenPixels(const wxRect& r) {
    wxBitmap bmp(r.width, r.height, 24);
    wxMemoryDC mem(bmp);
    wxScreenDC screen;
    mem.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    mem.SelectObject(wxNullBitmap);
    return bmp.ConvertToImage();
}

// What the screen shows in the window's rectangle (children included).
inline wxImage GrabWindow(wxWindow* window) {
    // Without a window manager a new window is mapped a little later; until
    // it has painted, the screen still shows what was there before.
    window->Raise();
    PumpUntil([&] { return window->IsShownOnScreen(); });
    PumpFor(std::chrono::milliseconds(300));
    window->Refresh();
    window->Update();
    PumpFor(std::chrono::milliseconds(300));
    return ScreenPixels(window->GetScreenRect());
}

// Saves a picture as `name`.png in the folder that ORVIX_SCREENSHOT_DIR
// names; nothing without it.
inline void SaveImage(const wxImage& image, const std::string& name) {
    const char* dir = std::getenv("ORVIX_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    image.SaveFile(wxString::FromUTF8(std::string(dir) + "/" + name + ".png"), wxBITMAP_TYPE_PNG);
}

// Saves the window's picture as `name`.png in the folder that
// ORVIX_SCREENSHOT_DIR names; nothing without it.
inline void SaveShot(wxWindow* window, const std::string& name) {
    const char* dir = std::getenv("ORVIX_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    SaveImage(GrabWindow(window), name);
}

} // namespace orvix::test
