/*
 * Plays an effect on a sample picture in a small window and paints the frames as coloured LEDs.
 * Setup builds the engine buffers and has to come before Play, which reuses them: it stops the
 * worker, resets the settings and old picture, loads a sample and starts the worker again.
 * Finished frames come back through a posted call to OnFrameReady, which keeps a copy for
 * painting. The worker plays from the same context that these methods change, so the order of
 * stop, change and start matters.
 */
#include "orvix/render/ui/effect_preview.h"

#include <algorithm>
#include <cstring>

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/image.h>

#include "orvix/model/file_path.h"
#include "orvix/model/messages.h"
#include "orvix/render/effect_driver.h"
#include "orvix/render/simulation_picture.h"
#include "platform/picture.h"
#include "platform/program_paths.h"
#include "platform/reasons.h"
#include "resources/preview_samples.h"

namespace orvix {

namespace {

// The region item a preview plays in: the whole control, effect 1, one
// empty picture entry.
ScenarioItem DefaultRegionItem(int width, int height) {
    ScenarioItem item;
    item.type = ITEM_REGION;
    item.subCount = 1;
    item.region.x = item.region.y = 0;
    // The region fields hold 16 bits; without the clamp a width of 70000 would wrap to 4464.
    item.region.width = uint16_t(std::clamp(width, 0, 65535));
    item.region.height = uint16_t(std::clamp(height, 0, 65535));
    SetEffect(item.effect.settings, 1, 30, 30);
    ImageFileEntry entry;
    entry.attribute = 1;
    entry.value = 0xFF0000;
    item.images.push_back(entry);
    return item;
}

// A sample larger than this is cut to its top-left part: the preview never
// shows more, and no play needs a larger source.
constexpr uint32_t kMaxSampleSide = 4096;

// LED colours of one- and two-colour boards in the preview: red and green.
constexpr uint32_t kFirstLed = 0x0000FF, kSecondLed = 0x00FF00;

}  // namespace

CEffectPreview::CEffectPreview() { m_strMakerBitmap = AssetFolder() + "maker/maker.bmp"; }

// Delegates first so that the maker path is set before the window exists.
CEffectPreview::CEffectPreview(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : CEffectPreview() {
    Create(parent, id, pos, size);
}

bool CEffectPreview::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE)) return false;
    // The toolkit then does not erase the background before a paint event, which would flicker
    // during a play; OnPaint lays down the white itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CEffectPreview::OnPaint, this);
    return true;
}

CEffectPreview::~CEffectPreview() {
    // Must happen while the members still exist: the worker's callbacks hold `this` and its play
    // uses m_context.
    FreeEngine();
    m_pSample.reset();
}

void CEffectPreview::InitRegion() { m_defaultItem = DefaultRegionItem(m_nWidth, m_nHeight); }

void CEffectPreview::InitEngine() {
    // Comes first because the effect region below is taken from m_defaultItem.
    InitRegion();
    const ItemRegion& r = m_defaultItem.region;
    InitEffectCanvas(m_context, m_nWidth, m_nHeight, m_nImageFormat);
    InitRegionFrame(m_context.regionFrame, m_nWidth, m_nHeight, m_nImageFormat);
    InitSourceImage(m_context.source, m_nWidth, m_nHeight, 1, m_nImageFormat);
    ClearSource();
    SetEffectRegion(m_context.region, r.x, r.y, r.width, r.height);
    // The work area needs the finished canvas and region, so this call has to follow both.
    InitEffectWorkArea(m_context.canvas, m_context.region, m_context.work);
    InitPanZoomFromRegion(m_context.panZoom, m_context.region);
}

void CEffectPreview::FreeEngine() {
    // The worker must have ended before its buffers are freed.
    StopThread();
    FreeEffectContext(m_context);
}

void CEffectPreview::Setup(int width, int height) {
    // The editor keeps the display format equal to its IMAGEFORMAT.
    m_nImageFormat = g_displayImageFormat;
    m_nWidth = width;
    m_nHeight = height;
    InitEngine();
    m_bReady = 1;
    // An even count selects the maker picture, so the first play after Setup or Resize starts with
    // that one.
    m_nSampleCount = 0;
    // With no stored frame DrawFrame returns early, so a frame of the old size is never painted at
    // the new one.
    m_shownCanvas.clear();
    Refresh(false);
}

void CEffectPreview::Resize(int width, int height) {
    FreeEngine();
    m_pSample.reset();
    Setup(width, height);
}

uint8_t CEffectPreview::Play(const ScenarioItem& item) {
    // Everything below writes to buffers that a running worker would be using.
    StopThread();
    const EffectSettings& e = item.effect.settings;
    SetEffect(m_context.settings, e.number, e.delay, e.frames);
    InitEffectWorkArea(m_context.canvas, m_context.region, m_context.work);
    // The old picture of a preview is black.
    if (m_context.regionFrame.pixels)
        std::memset(m_context.regionFrame.pixels.get(), 0, size_t(m_context.regionFrame.size));
    if (m_context.work.previous) std::memset(m_context.work.previous.get(), 0, m_context.work.bufferBytes);
    // The source has to be filled before the worker starts, as nothing here locks it during the
    // play.
    LoadSamplePicture(m_nImageFormat);
    StartThread();
    return 0;
}

void CEffectPreview::StartThread() {
    EffectDriverHooks hooks;
    hooks.clock = m_pClock;
    EffectWorker::Callbacks callbacks;
    callbacks.frameReady = [this](uint64_t) {
        // One posted call at a time; the user-interface thread takes the
        // newest frame.
        if (!m_bPaintPosted.exchange(true)) CallAfter(&CEffectPreview::OnFrameReady);
    };
    callbacks.done = [this](uint64_t, const EffectPassStats&) {
        // Posts once more at the end, so that a last frame still in the mailbox gets shown.
        if (!m_bPaintPosted.exchange(true)) CallAfter(&CEffectPreview::OnFrameReady);
    };
    m_worker.Start(EffectWorker::Mode::Preview, m_context, std::move(hooks), std::move(callbacks));
}

void CEffectPreview::StopThread() { m_worker.Stop(); }

void CEffectPreview::ClearSource() {
    PixelBuffer& s = m_context.source;
    if (s.pixels && s.size > 0) std::memset(s.pixels.get(), 0, size_t(s.size));
}

void CEffectPreview::LoadSamplePicture(uint16_t format) {
    // The count goes 0, 1, 2: maker picture, sample, maker picture. It also advances when loading
    // fails, so the next play tries the other picture.
    const bool sample = (m_nSampleCount & 1) != 0;
    ++m_nSampleCount;
    Picture picture;
    std::string why;
    bool loaded;
    if (sample) {
        loaded = picture.Decode(FindPreviewSample("IDR_JPG_SAMPLE"), &why);
    } else if (CFilePath(m_strMakerBitmap).FileExists()) {
        // A maker file that exists but cannot be read is reported as an error; the built-in
        // picture stands in only when the file is absent.
        loaded = picture.Load(m_strMakerBitmap, &why);
    } else {
        loaded = picture.Decode(FindPreviewSample("IDR_JPG_TORVANE"), &why);
    }
    // The cut also keeps both sides within 16 bits, which the casts in the MakeBoardImage call
    // rely on.
    if (loaded && (picture.Width() > kMaxSampleSide || picture.Height() > kMaxSampleSide))
        loaded = picture.Crop(0, 0, std::min(picture.Width(), kMaxSampleSide),
                              std::min(picture.Height(), kMaxSampleSide));
    auto board = std::make_unique<BoardImage>();
    if (loaded && !MakeBoardImage(format, picture.Bits(), uint16_t(picture.Width()),
                                  uint16_t(picture.Height()), picture.Stride(), true, *board)) {
        loaded = false;
        why = ReasonText(Reason::SampleNotInFormat);
    }
    if (!loaded) {
        // The play goes on over a black picture; Play runs on the
        // user-interface thread, which alone shows messages.
        ShowErrorMessage(why.empty() ? ReasonText(Reason::SampleUnreadable) : why);
        m_pSample.reset();
        ClearSource();
        return;
    }
    m_pSample = std::move(board);
    // A failed conversion leaves a black source and shows no message; the play still goes on.
    if (!ConvertBoardImage(m_context.source, *m_pSample)) ClearSource();
}

void CEffectPreview::OnFrameReady() {
    // Cleared before the frame is taken: a frame that arrives later then posts a new call.
    // Clearing it afterwards could lose the last frame.
    m_bPaintPosted.store(false);
    if (!m_worker.Frames().Take(m_takenFrame, m_nFrameSeq)) return;
    int32_t w = 0, h = 0;
    m_worker.Frames().CanvasSize(w, h);
    // A frame of an engine made before a Resize is dropped.
    if (w != m_context.canvas.width || h != m_context.canvas.height ||
        m_takenFrame.size() != m_context.canvas.size)
        return;
    m_shownCanvas = m_takenFrame;
    ++m_nShownFrames;
    Refresh(false);
    // Paints at once and does not wait for the event loop to get round to the refresh.
    Update();
}

void CEffectPreview::DrawFrame(wxDC& dc) {
    const int W = m_nWidth, H = m_nHeight;
    const int bytes = CanvasBytesPerPixel(m_nImageFormat);
    // Guards the reads below: 96 x 32 LEDs at two bytes each need 6144 bytes. An empty canvas, as
    // after Setup, also stops here.
    if (W <= 0 || H <= 0 || m_shownCanvas.size() < size_t(W) * size_t(H) * size_t(bytes)) return;
    m_painted.assign(size_t(W) * size_t(H) * 3, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t* p = m_shownCanvas.data() + (size_t(y) * W + x) * bytes;
            uint32_t v = p[0];
            // The bytes join lowest first, so 0x34, 0x12 gives 0x1234.
            if (bytes >= 2) v |= uint32_t(p[1]) << 8;
            if (bytes == 4) v |= uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            // Painted as the simulation window paints its LEDs.
            const LedRgb c = LedColour(m_nImageFormat, v, kFirstLed, kSecondLed);
            uint8_t* o = &m_painted[(size_t(y) * W + x) * 3];
            o[0] = c.r, o[1] = c.g, o[2] = c.b;
        }
    // The last argument tells wxImage that it does not own the data, so m_painted must stay
    // unchanged until the bitmap has been made from it.
    wxImage image(W, H, m_painted.data(), true);
    dc.DrawBitmap(wxBitmap(image), m_ptOrigin);
}

void CEffectPreview::OnPaint(wxPaintEvent&) {
    // A paint handler must create a wxPaintDC even when it draws nothing, or on some platforms the
    // paint event keeps coming back.
    wxPaintDC dc(this);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxWHITE_PEN);
    // The default 96 x 32 LEDs drawn at (2, 2) leave a white border of two pixels on each side of
    // this 100 x 36 area.
    dc.DrawRectangle(0, 0, 100, 36);
    if (m_bReady) DrawFrame(dc);
}

}  // namespace orvix
