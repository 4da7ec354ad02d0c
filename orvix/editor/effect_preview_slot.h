// The effect preview as the editor uses it: set up for an LED size, rebuilt
// for a new image format, play one item's effect, stop its thread. The
// editor holds the preview only through this interface.
#pragma once

#include "orvix/model/scenario_item.h"
#include "orvix/render/ui/effect_preview.h"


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

// The effect preview control behind the editor's calls. It remembers the
// last effect it was asked to play, which is what the editor decided.
class CEditorEffectPreview : public CEffectPreview, public IEffectPreview {
public:
    CEditorEffectPreview(wxWindow* parent, wxWindowID id) : CEffectPreview(parent, id) {}
    void Setup(int w, int h) override { CEffectPreview::Setup(w, h); }
    void Resize(int w, int h) override { CEffectPreview::Resize(w, h); }
    void Play(const ScenarioItem& item) override {
        m_lastPlayed = item.effect.settings;
        CEffectPreview::Play(item);
    }
    void StopThread() override { CEffectPreview::StopThread(); }
    wxWindow* Window() override { return this; }

    EffectSettings m_lastPlayed;
};

// The one place that makes the editor's preview (control 1026).
inline IEffectPreview* CreateEffectPreview(wxWindow* parent, wxWindowID id) {
    return new CEditorEffectPreview(parent, id);
}

} // namespace orvix
