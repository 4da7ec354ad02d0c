#include "print_preview_frame.h"

#include "orvix/controls/message_box/message_box.h"
#include "platform/resources.h"

#include <initializer_list>
#include <string>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/translation.h>
#include <wx/weakref.h>

namespace orvix {

namespace {

constexpr unsigned IDS_PREVIEW_CLOSE = 62470;
constexpr unsigned IDS_PREVIEW_PAGE_OF = 62471;
constexpr unsigned IDS_PREVIEW_PAGE = 62472;

// The buttons of the bar that show a picture and name their command in a
// tip.
struct ButtonTip {
    int id;
    unsigned text;
};
constexpr ButtonTip kTips[] = {
    {wxID_PREVIEW_PRINT, 62473}, {wxID_PREVIEW_FIRST, 62474},    {wxID_PREVIEW_PREVIOUS, 62475},
    {wxID_PREVIEW_NEXT, 62476},  {wxID_PREVIEW_LAST, 62477},     {wxID_PREVIEW_ZOOM_OUT, 62478},
    {wxID_PREVIEW_ZOOM_IN, 62479},
};

wxString Text(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

// `format` with each "%d" replaced by the next number.
std::string WithNumbers(std::string format, std::initializer_list<int> numbers) {
    size_t at = 0;
    for (int n : numbers) {
        at = format.find("%d", at);
        if (at == std::string::npos) break;
        const std::string digits = std::to_string(n);
        format.replace(at, 2, digits);
        at += digits.size();
    }
    return format;
}

} // namespace

CPrintPreviewFrame::CPrintPreviewFrame(wxPrintPreviewBase* preview, wxWindow* parent, const wxString& title)
    : wxPreviewFrame(preview, parent, title) {}

void CPrintPreviewFrame::CreateControlBar() {
    wxPreviewFrame::CreateControlBar();
    if (!m_controlBar) return;
    if (wxWindow* close = m_controlBar->FindWindow(wxID_PREVIEW_CLOSE))
        close->SetLabel(Text(LoadResString(IDS_PREVIEW_CLOSE)));
    for (const ButtonTip& tip : kTips)
        if (wxWindow* button = m_controlBar->FindWindow(tip.id)) button->SetToolTip(Text(LoadResString(tip.text)));
    // The bar keeps its buttons whole with the new texts.
    if (wxSizer* sizer = m_controlBar->GetSizer()) sizer->SetSizeHints(m_controlBar);
    // Handlers bound here come before the bar's and the page's own.
    m_controlBar->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PrintAndTakeKeysBack(); }, wxID_PREVIEW_PRINT);
    if (m_previewCanvas)
        m_previewCanvas->Bind(wxEVT_CHAR, [this](wxKeyEvent& e) {
            if (e.GetKeyCode() == WXK_RETURN && !e.HasAnyModifiers() && m_controlBar->FindWindow(wxID_PREVIEW_PRINT))
                PrintAndTakeKeysBack();
            else
                e.Skip();
        });
}

void CPrintPreviewFrame::PrintAndTakeKeysBack() {
    wxWindow* focus = wxWindow::FindFocus();
    const wxWeakRef<wxWindow> self(this);
    const wxWeakRef<wxWindow> control(focus && wxGetTopLevelParent(focus) == this ? focus : nullptr);
    m_controlBar->OnPrint();
    // After the window manager's own choice, which follows the dialog's
    // going.
    wxTheApp->CallAfter([self, control] { GiveFocusBack(self, control); });
}

void CPrintPreviewFrame::SetStatusText(const wxString& text, int number) {
    if (m_printPreview && number == 0) {
        const int page = m_printPreview->GetCurrentPage();
        const int last = m_printPreview->GetMaxPage();
        // The toolkit's own words for the page shown, as it writes them.
        if (text == wxString::Format(wxGetTranslation("Page %d of %d"), page, last)) {
            wxPreviewFrame::SetStatusText(Text(WithNumbers(LoadResString(IDS_PREVIEW_PAGE_OF), {page, last})), 0);
            return;
        }
        if (text == wxString::Format(wxGetTranslation("Page %d"), page)) {
            wxPreviewFrame::SetStatusText(Text(WithNumbers(LoadResString(IDS_PREVIEW_PAGE), {page})), 0);
            return;
        }
    }
    wxPreviewFrame::SetStatusText(text, number);
}

} // namespace orvix
