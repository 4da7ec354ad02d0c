// The effect preview: a small control that plays one effect once on a
// sample picture, one screen pixel per LED, in the board's format. The
// editor view and the effect dialog each hold one and drive it through
// Setup, Resize and Play.
//
// Each preview owns its engine state (an EffectContext) and a worker of its
// own, so it plays while the simulation plays. The worker never paints: it
// puts every finished frame into its mailbox and posts a call; the
// user-interface thread takes the newest frame and paints it. Play, Resize
// and the destructor stop the worker (and wait for it) before they touch
// the context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/window.h>

#include "orvix/model/scenario_item.h"
#include "orvix/render/board_image.h"
#include "orvix/render/effect_context.h"
#include "orvix/render/effect_worker.h"

class wxDC;

namespace orvix {

class CEffectPreview : public wxWindow {
public:
    CEffectPreview();
    // Creates the control's window (100 x 36 unless `size` says otherwise).
    CEffectPreview(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxSize(100, 36));
    ~CEffectPreview() override;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxSize(100, 36));

    // Takes the board format from the editor (the display format) and makes
    // the engine at width x height LEDs; the control then paints.
    void Setup(int width, int height);
    // Stops a play, drops the sample and makes the engine again.
    void Resize(int width, int height);
    // Plays the item's effect (number, frame count, delay) once; a play
    // still running is stopped first. Returns 0.
    uint8_t Play(const ScenarioItem& item);

    void StartThread();
    // Stops the worker and waits until it has ended.
    void StopThread();
    // Loads the next sample picture (the maker picture, then the sample,
    // alternately) into the engine's source in `format`.
    void LoadSamplePicture(uint16_t format);
    // Paints the last frame at the origin, one pixel per LED.
    void DrawFrame(wxDC& dc);

    // ---- state -------------------------------------------------------------
    int m_nWidth = 96, m_nHeight = 32;
    wxPoint m_ptOrigin{2, 2};
    uint16_t m_nImageFormat = 2;
    int m_bReady = 0;
    int m_nSampleCount = 0;
    ScenarioItem m_defaultItem;
    std::unique_ptr<BoardImage> m_pSample;
    EffectContext m_context;
    // The maker picture; "maker/maker.bmp" of the asset folder by default.
    std::string m_strMakerBitmap;

    // True while the worker plays.
    bool IsPlaying() const { return m_worker.Active(); }
    // The frame on screen (canvas form) and how many were shown.
    const std::vector<uint8_t>& ShownCanvas() const { return m_shownCanvas; }
    uint64_t ShownFrames() const { return m_nShownFrames; }
    // The last picture painted, 8-bit RGB, m_nWidth x m_nHeight.
    const std::vector<uint8_t>& PaintedPicture() const { return m_painted; }
    // Clock of the frame driver (null: the steady clock).
    void SetClock(EffectClock* clock) { m_pClock = clock; }

private:
    void InitRegion();
    void InitEngine();
    void FreeEngine();
    void OnPaint(wxPaintEvent& event);
    void OnFrameReady();
    void ClearSource();

    EffectWorker m_worker;
    EffectClock* m_pClock = nullptr;
    std::vector<uint8_t> m_shownCanvas;
    std::vector<uint8_t> m_takenFrame;
    std::vector<uint8_t> m_painted;
    uint64_t m_nFrameSeq = 0;
    uint64_t m_nShownFrames = 0;
    std::atomic<bool> m_bPaintPosted{false};
};

}  // namespace orvix
