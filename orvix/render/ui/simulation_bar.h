// The simulation window: the board being edited as a magnified grid of
// LEDs, and the player that plays the scenario on it item by item.
//
// The main frame owns one CSimulationBar for its whole life and re-creates
// its window on every New and Open and whenever the board size, format,
// zoom or grid changes; each creation re-reads the settings and re-creates
// g_simEffectContext at the board size. The window is a strip docked along
// the bottom of its parent: a caption row (the title, and the close button
// beside it, never over it) above the LED area. A parent with a sizer gets
// the strip appended to it, so the view above keeps the rest. In a
// splitter the strip is kept as high as the whole picture needs, up to half
// the splitter, whatever size the splitter has when the strip is made and
// whenever it changes size; a height the user gave it by dragging the sash
// is kept instead, until the board's size, zoom or grid change.
//
// Threads: untimed items (pictures, colours, regions, tabs, schedules,
// events) are handled on the user-interface thread; timed items (waits,
// effects, clocks, region effects, counters) are played by the simulation
// thread through the frame driver. That thread never paints and never waits
// for the user-interface thread: it copies each finished frame into a
// mailbox and posts an EVT_SIM_FRAME_READY; the user-interface thread takes
// the newest frame and paints it. Every "item done" notice carries a number and only
// the notice the player waits for is acted on, so a notice from a run that
// was stopped never advances a newer one. StopSimulation joins the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "orvix/model/editor_services.h"
#include "orvix/model/scenario_item.h"
#include "orvix/render/board_image.h"
#include "orvix/render/effect_context.h"
#include "orvix/render/effect_worker.h"
#include "orvix/render/item_rendering.h"
#include "orvix/render/simulation_picture.h"

typedef struct _cairo_surface cairo_surface_t;
class wxDC;
class wxSplitterEvent;
class wxSplitterWindow;
class wxStaticText;
class wxWindow;

namespace orvix {

class SimulationLedWindow;

// Brings a finished frame from the simulation thread to the user-interface
// thread. It only repaints the LED area: no command's enabled or checked
// state depends on it, so the program need not update its menus and
// toolbar after it.
wxDECLARE_EVENT(EVT_SIM_FRAME_READY, wxThreadEvent);

class CSimulationBar : public wxEvtHandler {
public:
    CSimulationBar();
    ~CSimulationBar() override;
    CSimulationBar(const CSimulationBar&) = delete;
    CSimulationBar& operator=(const CSimulationBar&) = delete;

    // ---- the window ------------------------------------------------------
    // Creates the strip in `parent` from the settings (a strip made before
    // is destroyed first; a running simulation is stopped). False when the
    // window cannot be made. In a splitter the strip goes below the
    // splitter's first window, with the sash between them.
    bool Create(wxWindow* parent, const EditorSettings& settings, bool changeDockedSize = true);
    void DestroyWindow();
    bool IsCreated() const { return m_pStrip != nullptr; }
    // The strip, its caption's title and close button, and the LED area
    // (null when none).
    wxWindow* GetStrip() const { return m_pStrip; }
    wxStaticText* GetTitleLabel() const { return m_pTitle; }
    wxWindow* GetCloseButton() const { return m_pClose; }
    wxWindow* GetLedWindow() const;
    // Shows or hides the strip; the parent lays its children out again (a
    // splitter is split or unsplit).
    void ShowStrip(bool show);
    bool IsStripShown() const;

    // Reads the board settings, computes the layout and title and
    // re-creates the engine at the board size.
    void ApplyBoardSettings(const EditorSettings& settings, bool changeDockedSize);
    void InitEngine();
    void InitRegion();
    void FreeEngine();

    const SimulationLayout& Layout() const { return m_layout; }
    std::string Title() const { return m_layout.title; }
    wxSize DefaultSize() const { return m_sizeFloating; }
    wxPoint Origin() const { return m_ptOrigin; }
    // Height of the LED area that shows the whole picture with its margin
    // (the picture is never clipped top or bottom in it).
    int PictureAreaHeight() const;
    // The LED area's height for the whole picture in a strip `width`
    // pixels wide: with the sideways scroll bar's height where the
    // picture is that wide or wider.
    int LedHeightFor(int width) const;
    int SidewaysBarHeight() const;
    // The LED area's least height where the picture needs more: room for
    // both scroll bars (the toolkit cannot draw them in less).
    static constexpr int kLedLeastHeight = 64;

    // Paints the picture on screen into `dc` at the origin: the rows that
    // meet `area` (client coordinates; all rows when it is empty).
    void DrawCanvas(wxDC& dc, const wxRect& area = wxRect());
    // Where the picture lies in the LED area (client coordinates).
    wxRect PictureRect() const;
    // Places the picture in a client area of cx x cy.
    void OnSize(int cx, int cy);

    // Screen width the layout compares the board with; 0 (the default)
    // asks the display.
    static void SetScreenWidthForTesting(int width);

    // ---- the player ------------------------------------------------------
    // The Run command: nothing when `items` is empty or the player is busy;
    // otherwise plays from `selectedRow` (0 when it is not a row of `items`)
    // and goes on item after item.
    void Run(std::vector<ScenarioItem>& items, int selectedRow);
    // Plays from item `index`. The caller sets m_bRunAll. Nothing happens
    // when no item takes display time or an item's type is unknown.
    int StartSimulation(std::vector<ScenarioItem>* items, int index);
    // Stops the player: clears m_bRunAll, joins the worker; the picture
    // stays as it was. On return no worker runs.
    int StopSimulation();
    // Handles one item (a private copy the player may change); 0 when the
    // type is handled, 0xFF for an unknown type.
    uint8_t PlayItem(ScenarioItem& item);
    void StartThread();
    void StopThread();
    // Region of the engine back to the whole board.
    void ResetRegion();
    // Renders the item's picture into the engine's source (an item that
    // makes no picture leaves it as it was). False only for a movie whose
    // file cannot be read.
    bool RenderItem(ScenarioItem& item, uint16_t format, int frameIndex);
    // What the item rendering reads besides the item, as it is now.
    ItemRenderEnvironment RenderEnvironment() const;

    // Where the player reads the LED colours (at every item) and the tab
    // positions (at the start and at every wrap): the view's settings as
    // they are now. Without it, or when it gives null, the settings of the
    // last Create are used.
    std::function<const EditorSettings*()> m_settingsSource;

    // Clock of the frame driver (null: the steady clock); tests pass a
    // faster one.
    void SetClock(EffectClock* clock) { m_pClock = clock; }

    // Where item rendering finds the digit glyphs and the built-in image
    // packages (the main frame's folders and list), the board values the
    // counters show (a snapshot taken at every item; null: zeros) and the
    // wall clock of clocks and counters (null: the system's).
    std::string m_strFontDir;
    std::string m_strImagePackageDir;
    const CImagePackageList* m_pImagePackages = nullptr;
    std::function<SimulationBoardValues()> m_boardValuesSource;
    WallClock m_wallClock;

    // ---- what is on screen (user-interface thread) -----------------------
    // The canvas last handed over by the worker, in canvas form.
    const std::vector<uint8_t>& ShownCanvas() const { return m_shownCanvas; }
    uint64_t ShownFrames() const { return m_nShownFrames; }
    // Items the player has finished since it was made.
    uint64_t ItemsDone() const { return m_nItemsDone; }
    // Pause per item once a whole lap has had no item with display time.
    static constexpr int kIdleLapItemMs = 20;
    // Called after every frame taken from the worker (tests and tools).
    std::function<void()> m_onFrameShown;

    // State read by the commands' update handlers (user-interface thread).
    int m_bPlaying = 0;
    int m_bRunAll = 0;
    int m_nItemIndex = 0;
    std::vector<ScenarioItem>* m_pItems = nullptr;

    int m_nBoardWidth = 0, m_nBoardHeight = 0;
    int m_nModuleWidth = 16, m_nModuleHeight = 16;
    int m_nZoomX = 1, m_nZoomY = 1;
    uint16_t m_nImageFormat = 2;
    int m_bGrid = 0;
    std::vector<uint32_t> m_tabPositions;
    uint32_t m_crFirstLed = 255, m_crSecondLed = 65280;
    std::unique_ptr<BoardImage> m_pRendered;
    ScenarioItem m_defaultItem;

private:
    // Splits `splitter` with the strip below its first window.
    void DockInSplitter(wxSplitterWindow& splitter);
    void LeaveSplitter();
    // The strip's height in a splitter `height` pixels high: the user's
    // when there is one, else what the picture needs up to half of it.
    int StripHeightIn(const wxSplitterWindow& splitter, int height) const;
    void WatchSplitter(wxSplitterWindow& splitter);
    void UnwatchSplitter();
    void OnSplitterSize(wxSizeEvent& event);
    void OnSashDragged(wxSplitterEvent& event);
    friend class SimulationLedWindow;

    const EditorSettings& CurrentSettings() const;
    void OnStripDestroyed(wxWindowDestroyEvent& event);
    void PostItemDone();
    void OnItemDone(uint64_t token);
    void OnFrameReady();
    void ShowContextCanvas();
    void RefreshLed();
    LedPictureInput PictureInput();
    // Paints picture rows [top, bottom) through the DC's cairo context;
    // false when the DC has none.
    bool DrawPictureRows(wxDC& dc, int top, int bottom);

    wxSize m_sizeDocked, m_sizeFloating;
    int m_bChangeDockedSize = 0;
    wxPoint m_ptOrigin{5, 5};
    // How far a picture larger than the LED area is scrolled in it.
    wxPoint m_scroll{0, 0};
    SimulationLayout m_layout;
    EditorSettings m_settings;

    wxWindow* m_pStrip = nullptr;
    // The splitter whose size and sash the bar follows (null once gone).
    wxWeakRef<wxSplitterWindow> m_pSplitter;
    // The strip's height the user chose with the sash for the present
    // board (0: none, the strip fits the picture).
    int m_nChosenStripHeight = 0;
    // The strip's least height in a splitter: its caption and the LED
    // area's least.
    int m_nLeastHeight = 0;
    int m_nCaptionHeight = 0;
    wxStaticText* m_pTitle = nullptr;
    wxWindow* m_pClose = nullptr;
    SimulationLedWindow* m_pLed = nullptr;

    EffectWorker m_worker;
    EffectClock* m_pClock = nullptr;
    // The done notice the player waits for; 0 when none.
    uint64_t m_nPendingDone = 0;
    uint64_t m_nDoneSeq = 0;
    std::atomic<bool> m_bPaintPosted{false};
    uint64_t m_nFrameSeq = 0;
    std::vector<uint8_t> m_shownCanvas;
    std::vector<uint8_t> m_takenFrame;
    // The magnified picture of m_shownCanvas; stale when it must be made
    // whole again (new canvas, layout or LED colours).
    std::vector<uint8_t> m_picture;
    bool m_bPictureStale = true;
    // The picture as a surface the paint DC draws without converting it.
    struct PictureSurfaceDeleter {
        void operator()(cairo_surface_t* surface) const;
    };
    std::unique_ptr<cairo_surface_t, PictureSurfaceDeleter> m_pictureSurface;
    uint64_t m_nShownFrames = 0;
    uint64_t m_nItemsDone = 0;
    size_t m_nUntimedInARow = 0;
    wxTimer m_lapTimer;
    uint32_t m_nJitterSeed = 1;
};

}  // namespace orvix
