// The two list controls in which the user picks an effect: the group list
// (control 1017 of the editor view and of the effect dialog) shows the 11
// effect groups, the item list (control 1011) the effects of one group.
// Both are report lists with one column. Names follow the interface
// language of the effect catalogue environment.
#pragma once

#include <wx/font.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include "orvix/render/effect_catalogue.h"

namespace orvix {

class CEffectGroupList : public wxListCtrl {
public:
    static constexpr wxWindowID kDefaultId = 1017;

    CEffectGroupList() = default;
    CEffectGroupList(wxWindow* parent, wxWindowID id = kDefaultId, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);
    // Two-step creation; sets the list up and fills one row per group.
    bool Create(wxWindow* parent, wxWindowID id = kDefaultId, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // The display name of a group in the current language; "" outside 0-10.
    static wxString GetGroupName(int group);

private:
    void SetUpList();

    wxImageList m_images;
    wxFont m_rowFont;
    wxFont m_headerFont;
};

class CEffectItemList : public wxListCtrl {
public:
    static constexpr wxWindowID kDefaultId = 1011;

    CEffectItemList() = default;
    CEffectItemList(wxWindow* parent, wxWindowID id = kDefaultId, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize);
    // Two-step creation; sets the list up and loads the catalogue in the
    // language and with the simulated region size of this moment. No rows
    // until ShowGroup.
    bool Create(wxWindow* parent, wxWindowID id = kDefaultId, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // Look-ups by group and index: the built-in table and the current
    // language and region, read each time.
    int GetEffectNumber(int group, int index) const;
    int GetEffectFrames(int group, int index) const;
    int GetEffectDelay(int group, int index) const;
    wxString GetEffectName(int group, int index) const;
    // The name of `number`, or "No Action" / "효과없음" when the catalogue
    // does not hold it.
    wxString GetEffectNameByNumber(int number) const;
    // The group holding `number` (0 when none); its index there (1 when none).
    int FindEffectGroup(int number) const;
    int FindEffectIndex(int number) const;

    // Shows a group's loaded entries, one row each. Returns 0 and changes
    // nothing when `group` is already shown or outside 0 to group count - 1;
    // otherwise 1.
    int ShowGroup(int group);
    int GetShownGroup() const { return m_model.GetShownGroup(); }
    int GetGroupCount() const { return m_model.GetGroupCount(); }
    // The loaded entry behind a row of the shown group, or nullptr.
    const LoadedEffectEntry* GetRowEntry(long row) const;

private:
    void SetUpList();
    void LoadCatalogue();

    EffectItemListModel m_model;
    wxImageList m_images;
    wxFont m_rowFont;
    wxFont m_headerFont;
};

} // namespace orvix
