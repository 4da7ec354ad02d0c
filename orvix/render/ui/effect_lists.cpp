/*
 * Fills two one-column lists from the effect catalogue, one with the effect groups and one with
 * the effects of a chosen group. Creating either control makes the window first and then gives it
 * icons, fonts and a column through the same helper. The group list gets its rows at once, while
 * the item list loads its model and stays empty until ShowGroup. Rows are inserted in catalogue
 * order, so a row number is also the group number or the entry's index, and sorting a list would
 * break that link.
 */
#include "orvix/render/ui/effect_lists.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

namespace orvix {

namespace {

constexpr int kIconSize = 16;
constexpr int kGroupIcon = 0;
constexpr int kEffectIcon = 1;
// Each pixel of exactly this colour becomes transparent, so the icons must not be drawn with it.
const wxColour kMaskColour(0, 128, 128);

// The two list icons: a stack of frames for a group, a four-pointed spark
// for an effect; the teal background is masked out.
wxBitmap MakeIcon(int which) {
    wxBitmap bitmap(kIconSize, kIconSize, 24);
    {
        // The inner block ends the device context's life before the mask is made, because a bitmap
        // should not be used elsewhere while it is still selected into a context.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(kMaskColour));
        dc.Clear();
        if (which == kGroupIcon) {
            dc.SetPen(wxPen(wxColour(0, 0, 96)));
            dc.SetBrush(wxBrush(wxColour(255, 208, 64)));
            dc.DrawRectangle(1, 5, 11, 9);
            // The second frame lies three pixels to the right of and above the first and covers
            // part of it, which gives the look of a stack.
            dc.DrawRectangle(4, 2, 11, 9);
        } else {
            const wxPoint spark[] = {{8, 1}, {10, 6}, {15, 8}, {10, 10}, {8, 15}, {6, 10}, {1, 8}, {6, 6}};
            dc.SetPen(wxPen(wxColour(128, 0, 0)));
            dc.SetBrush(wxBrush(wxColour(255, 64, 32)));
            dc.DrawPolygon(static_cast<int>(std::size(spark)), spark);
        }
    }
    // The bitmap takes ownership of the mask, so it is not deleted here.
    bitmap.SetMask(new wxMask(bitmap, kMaskColour));
    return bitmap;
}

// Report style with one left-aligned column and the icons. Rows and header
// keep the interface's own font, the face every other control of the window
// uses in its language (a fixed Latin face has no Korean or Japanese
// letters and would stand out beside them).
void SetUpReportList(wxListCtrl& list, wxImageList& images, wxFont& rowFont, wxFont& headerFont,
                     const wxString& column) {
    images.Create(kIconSize, kIconSize, true, 5);
    // The order of the two Add calls fixes the image indexes: the group icon must come first to be
    // 0 and the effect icon second to be 1, as the constants say.
    images.Add(MakeIcon(kGroupIcon));
    images.Add(MakeIcon(kEffectIcon));
    // SetImageList does not hand over ownership, so `images` must outlive its use by the list;
    // both classes keep it as a member.
    list.SetImageList(&images, wxIMAGE_LIST_SMALL);

    rowFont = list.GetFont();
    headerFont = rowFont;
    list.InsertColumn(0, column, wxLIST_FORMAT_LEFT, 240);
}

// The length is passed along, so the text need not end in a null. Bytes that are not valid UTF-8
// give an empty string.
wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

} // namespace

// ---- CEffectGroupList ----

CEffectGroupList::CEffectGroupList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    Create(parent, id, pos, size);
}

bool CEffectGroupList::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    // Setting up inserts a column and needs an existing window, so it is skipped when creation
    // fails.
    if (!wxListCtrl::Create(parent, id, pos, size, wxLC_REPORT)) return false;
    SetUpList();
    return true;
}

wxString CEffectGroupList::GetGroupName(int group) {
    return FromUtf8(GetEffectGroupName(group, CurrentEffectLanguage()));
}

void CEffectGroupList::SetUpList() {
    SetUpReportList(*this, m_images, m_rowFont, m_headerFont, "Action Group");
    // No group count is used: the first empty name ends the loop, so a nameless group in the
    // middle would hide those after it.
    for (int group = 0;; ++group) {
        wxString name = GetGroupName(group);
        if (name.empty()) break;
        InsertItem(group, name, kGroupIcon);
    }
}

// ---- CEffectItemList ----

CEffectItemList::CEffectItemList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    Create(parent, id, pos, size);
}

bool CEffectItemList::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    if (!wxListCtrl::Create(parent, id, pos, size, wxLC_REPORT)) return false;
    SetUpList();
    return true;
}

void CEffectItemList::SetUpList() {
    SetUpReportList(*this, m_images, m_rowFont, m_headerFont, "Action Item");
    LoadCatalogue();
}

// Runs only while the control is created. Later changes of language or region size therefore reach
// the look-ups below, which ask the catalogue each time, but not the loaded rows.
void CEffectItemList::LoadCatalogue() {
    m_model.LoadCatalogue(CurrentEffectLanguage(), CurrentEffectRegionSize());
}

// The orvix:: prefix is needed: without it the call would find this member again and recurse
// without end.
int CEffectItemList::GetEffectNumber(int group, int index) const { return orvix::GetEffectNumber(group, index); }

int CEffectItemList::GetEffectFrames(int group, int index) const {
    return orvix::GetEffectFrames(group, index, CurrentEffectRegionSize());
}

int CEffectItemList::GetEffectDelay(int group, int index) const { return orvix::GetEffectDelay(group, index); }

wxString CEffectItemList::GetEffectName(int group, int index) const {
    return FromUtf8(orvix::GetEffectName(group, index, CurrentEffectLanguage()));
}

wxString CEffectItemList::GetEffectNameByNumber(int number) const {
    return FromUtf8(orvix::GetEffectNameByNumber(number, CurrentEffectLanguage()));
}

int CEffectItemList::FindEffectGroup(int number) const { return orvix::FindEffectGroup(number); }

int CEffectItemList::FindEffectIndex(int number) const { return orvix::FindEffectIndex(number); }

int CEffectItemList::ShowGroup(int group) {
    if (!m_model.ShowGroup(group)) return 0;
    // Freeze and Thaw must stay paired; between them the list is emptied and refilled without
    // repainting for each row.
    Freeze();
    DeleteAllItems();
    long row = 0;
    for (const auto& entry : m_model.GetLoadedGroup(group)) {
        InsertItem(row, FromUtf8(entry.name), kEffectIcon);
        ++row;
    }
    Thaw();
    return 1;
}

const LoadedEffectEntry* CEffectItemList::GetRowEntry(long row) const {
    auto loaded = m_model.GetLoadedGroup(m_model.GetShownGroup());
    // A row of -1, which wxListCtrl gives when nothing is selected, also ends here with nullptr.
    if (row < 0 || static_cast<size_t>(row) >= loaded.size()) return nullptr;
    return &loaded[static_cast<size_t>(row)];
}

} // namespace orvix
