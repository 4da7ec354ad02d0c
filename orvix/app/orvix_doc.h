// The framework document of the single scenario. It holds no items: the
// open scenario is g_scenarioItems, and the document's state and its New,
// Open and Save logic live in ScenarioDocumentCore, owned by the application
// so that it outlives the document objects the framework replaces.
#pragma once

#include "orvix/model/scenario_document.h"

#include <wx/docview.h>

namespace orvix {

// The name of a scenario that has no file yet.
inline constexpr const char* kNewDocumentName = "Orvix";

class COrvixDoc : public wxDocument {
public:
    COrvixDoc() = default;

    bool OnNewDocument() override;
    // The load step only records the path; the view's initial update reads.
    bool OnOpenDocument(const wxString& filename) override;
    bool OnSaveDocument(const wxString& filename) override;
    // File > Save As (and Save of an untitled scenario): the framework's
    // steps with a dialog titled in the interface language.
    bool SaveAs() override;
    void Modify(bool modified) override;
    bool IsModified() const override;
    // The save question, under the program's own name.
    bool OnSaveModified() override;

    // The view's initial update: reads a recorded file; a failed read leaves
    // an untitled empty scenario.
    void RunInitialUpdate();

    ScenarioDocumentCore& Core() const;

    // The names the editor and the compiler call.
    std::string GetPathName() const { return Core().GetPathName(); }
    void SetModifiedFlag(bool modified = true) { Modify(modified); }
    // Everything after the last separator of `path`.
    static std::string GetFileNameFromPath(const std::string& path);

private:
    void BecomeUntitled();
    // Stops the simulation before New or Open replaces the items.
    void StopSimulationForChange();
    wxDECLARE_DYNAMIC_CLASS(COrvixDoc);
};

// Keeps a file that failed to open out of the recent-file list, and the
// open scenario open when the file is refused.
class COrvixDocManager : public wxDocManager {
public:
    // Initialised here, so that its own file history is the one created.
    COrvixDocManager() : wxDocManager(0, false) { Initialize(); }
    // The frame's File menu follows every change of the list at once.
    void AddFileToHistory(const wxString& file) override;
    void RemoveFileFromHistory(size_t i) override;
    // The recent-file list holds 4 files.
    wxFileHistory* OnCreateFileHistory() override;
    // A recent file that is gone is said as any file that cannot be opened
    // (its path and why, under the program's caption) and leaves the list.
    void OnMRUFileNotExist(unsigned n, const wxString& filename) override;
    // A new scenario is called "Orvix" (the save question names it, Save
    // As offers it as the file name), not "unnamed1".
    wxString MakeNewDocumentName() override;
    // Open reads and checks the file before the open scenario is closed: a
    // file that cannot be read or is refused is reported, and the open
    // scenario, its title and settings stay (nullptr comes back).
    wxDocument* CreateDocument(const wxString& path, long flags = 0) override;
    // File > Open's file dialog, titled in the interface language; the
    // chosen file is read and checked before anything is closed.
    wxDocTemplate* SelectDocumentPath(wxDocTemplate** templates, int count, wxString& path, long flags,
                                      bool save = false) override;

private:
    static void RefreshFrameRecentFiles();
};

} // namespace orvix
