// The effect preview as the editor uses it: set up for an LED size, rebuilt
// for a new image format, play one item's effect, stop its thread. The
// editor holds the preview only through this, so the real preview control
// takes the place of the placeholder below without touching the editor.
#pragma once

#include "orvix/model/scenario_item.h"

#include <wx/panel.h>

namespace orvix {

class IEffectPreview {
public:
    virtual ~IEffectPreview() = default;
    virtual void Setup(int ledWidth, int ledHeight) = 0;
    virtual void Resize(int ledWidth, int ledHeight) = 0;
    virtual void Play(const ScenarioItem& item) = 0;
    virtual void StopThread() = 0;
    virtual wxWindow* Window() = 0;
};

// Until the effect preview lands: a plain white panel that records what it
// was asked to do.
class CEffectPreviewPlaceholder : public wxPanel, public IEffectPreview {
public:
    CEffectPreviewPlaceholder(wxWindow* parent, wxWindowID id)
        : wxPanel(parent, id, wxDefaultPosition, wxSize(100, 36), wxBORDER_SIMPLE) {
        SetBackgroundColour(*wxWHITE);
    }
    void Setup(int w, int h) override { m_ledWidth = w, m_ledHeight = h; }
    void Resize(int w, int h) override { ++m_resizes, Setup(w, h); }
    void Play(const ScenarioItem& item) override { m_lastPlayed = item.effect.settings, ++m_plays; }
    void StopThread() override { ++m_stops; }
    wxWindow* Window() override { return this; }

    int m_ledWidth = 0, m_ledHeight = 0, m_resizes = 0, m_plays = 0, m_stops = 0;
    EffectSettings m_lastPlayed;
};

// The one place that makes the editor's preview (control 1026).
inline IEffectPreview* CreateEffectPreview(wxWindow* parent, wxWindowID id) {
    return new CEffectPreviewPlaceholder(parent, id);
}

} // namespace orvix
