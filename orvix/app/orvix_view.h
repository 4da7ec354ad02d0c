// The framework's view of the scenario. The framework makes a new one on
// every New and Open; it binds to the editor's form, which the main frame
// made once and which keeps the controls, the items' rows and the editor
// settings. The view answers the editor's commands (Run, Stop, the settings
// commands, Insert > Scenario and Insert > Region) through the form.
#pragma once

#include "orvix/model/editor_services.h"

#include <functional>
#include <string>
#include <wx/docview.h>

namespace orvix {

class COrvixDoc;
class CEditorForm;

class COrvixView : public wxView {
public:
    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC*) override {}
    bool OnClose(bool deleteWindow) override;
    // The title is the frame's (SetDocumentTitle), not the framework's.
    void OnChangeFilename() override {}

    // Runs after every New and Open, before the document reads a recorded
    // file: registers the view with the main frame, re-creates the
    // simulation window and sets the form's controls up the first time.
    void OnInitialUpdate();
    // After the document read its file (`fileRead`; also when the reading
    // failed): the display format, the simulation window and the preview
    // follow what the file brought.
    void FinishInitialUpdate(bool fileRead);
    // The main frame's editor form (null only without a main frame).
    CEditorForm* Form() const;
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

    // The editor settings (profile section "GLOBAL"), the form's.
    EditorSettings& Settings() const;

private:
    wxDECLARE_DYNAMIC_CLASS(COrvixView);
};

} // namespace orvix
