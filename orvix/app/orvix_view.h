// The scenario view inside the main frame. For now it carries only the
// initial update that reads an opened scenario; the editor's item list and
// controls grow here.
#pragma once

#include "orvix/app/model/editor_services.h"

#include <wx/docview.h>

namespace orvix {

class COrvixDoc;

class COrvixView : public wxView {
public:
    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC*) override {}
    bool OnClose(bool deleteWindow) override;
    // The title is the frame's (SetDocumentTitle), not the framework's.
    void OnChangeFilename() override {}

    // Runs after every New and Open, before the document reads a recorded
    // file: registers the view with the main frame.
    void OnInitialUpdate();
    COrvixDoc* GetDocument() const;

    // The editor settings (profile section "GLOBAL"), read when the view
    // is created.
    EditorSettings m_settings;

private:
    wxDECLARE_DYNAMIC_CLASS(COrvixView);
};

} // namespace orvix
