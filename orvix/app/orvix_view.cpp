#include "orvix_view.h"

#include "main_frame.h"
#include "orvix_doc.h"

#include "platform/profile.h"

#include <wx/app.h>

namespace orvix {

wxIMPLEMENT_DYNAMIC_CLASS(COrvixView, wxView);

bool COrvixView::OnCreate(wxDocument* doc, long flags) {
    if (!wxView::OnCreate(doc, flags)) return false;
    m_settings = ReadEditorSettings(Profile());
    SetFrame(wxTheApp->GetTopWindow());
    Activate(true);
    return true;
}

bool COrvixView::OnClose(bool) {
    // The next view reads them again (LED colours and application settings
    // are written by their own commands).
    WriteEditorSettings(Profile(), m_settings);
    // The main frame outlives its views; only let go of it.
    if (auto* frame = dynamic_cast<CMainFrame*>(GetFrame()); frame && frame->m_pView == this)
        frame->m_pView = nullptr;
    Activate(false);
    return true;
}

COrvixDoc* COrvixView::GetDocument() const { return static_cast<COrvixDoc*>(wxView::GetDocument()); }

void COrvixView::OnInitialUpdate() {
    // The document reads a recorded file right after this (COrvixDoc).
    if (auto* frame = dynamic_cast<CMainFrame*>(GetFrame())) frame->m_pView = this;
}

} // namespace orvix
