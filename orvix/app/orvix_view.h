// The scenario view inside the main frame. For now it carries only the
// initial update that reads an opened scenario; the editor's item list and
// controls grow here.
#pragma once

#include "orvix/model/editor_services.h"

#include <functional>
#include <string>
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

    // Insert > Scenario (32843): asks for one scenario file and inserts it.
    void OnInsertScenario();
    // Inserts the scenario file at `path` at the item list's insert row
    // (the end without a list): the simulation stops first; afterwards the
    // display format and the simulation window follow the settings the
    // file brought. 0 when the items went in.
    int InsertScenario(const std::string& path);
    // The file dialog of Insert > Scenario: the chosen path (UTF-8), "" on
    // Cancel. Tests put their own chooser here.
    std::function<std::string()> m_chooseScenarioFile;

    // The editor settings (profile section "GLOBAL"), read when the view
    // is created.
    EditorSettings m_settings;

private:
    wxDECLARE_DYNAMIC_CLASS(COrvixView);
};

} // namespace orvix
