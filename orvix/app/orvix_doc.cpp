/*
 * Connects the toolkit's New, Open, Save and recent-file steps to the one ScenarioDocumentCore
 * owned by the application, so successive document objects work on the same scenario. An open goes
 * in stages: the manager has the core check the path with PrepareOpen, OnOpenDocument records it,
 * and RunInitialUpdate has the core read it between two calls to the view. File name, title and
 * saved mark are set on the framework's document, while the modified flag is written to both sides
 * and answered from the core.
 */
#include "orvix_doc.h"

#include "main_frame.h"
#include "orvix_app.h"
#include "orvix_view.h"
#include "orvix/controls/message_box/message_box.h"
#include "orvix/model/file_path.h"
#include "platform/resources.h"
#include "platform/ui_services.h"

#include <wx/filedlg.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>

namespace orvix {

namespace {
// The template's filter as a file dialog takes it: "name (*.ext)|*.ext".
wxString TemplateFilter(const wxDocTemplate& tmpl) {
    return tmpl.GetDescription() + " (" + tmpl.GetFileFilter() + ")|" + tmpl.GetFileFilter();
}
} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(COrvixDoc, wxDocument);

ScenarioDocumentCore& COrvixDoc::Core() const { return wxGetApp().DocumentCore(); }

std::string COrvixDoc::GetFileNameFromPath(const std::string& path) { return CFilePath(path).GetFileName(); }

bool COrvixDoc::OnNewDocument() {
    // Runs first, so that a refusal by the framework leaves the simulation and the core's scenario
    // as they were.
    if (!wxDocument::OnNewDocument()) return false;
    StopSimulationForChange();
    Core().OnNewDocument(wxTheApp->GetTopWindow() != nullptr);
    RunInitialUpdate();
    return true;
}

bool COrvixDoc::OnOpenDocument(const wxString& filename) {
    StopSimulationForChange();
    std::string path = filename.utf8_string();
    Core().RecordPendingOpen(path);
    // The name is set before anything is read; if the read in RunInitialUpdate fails,
    // BecomeUntitled takes it back. The false argument leaves the views unnotified.
    SetFilename(filename, false);
    SetTitle(wxFileNameFromPath(filename));
    // With a file name and this mark, a later Save writes straight to the file instead of going
    // through SaveAs.
    SetDocumentSaved(true);
    RunInitialUpdate();
    return true;
}

void COrvixDoc::RunInitialUpdate() {
    if (auto* view = dynamic_cast<COrvixView*>(GetFirstView())) view->OnInitialUpdate();
    const auto read = Core().RunInitialUpdate();
    // Done before the view finishes, so the display is brought up to date with the document
    // already untitled. NothingPending is not a failure: the name stays, and the view is told that
    // no file was read.
    if (read == ScenarioDocumentCore::LoadResult::Failed) BecomeUntitled();
    // The board size and format may have come with the file (a failed read
    // may have set them too).
    if (auto* view = dynamic_cast<COrvixView*>(GetFirstView()))
        view->FinishInitialUpdate(read != ScenarioDocumentCore::LoadResult::NothingPending);
    else if (auto* frame = dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow()))
        frame->ShowSimulationBar();
}

void COrvixDoc::StopSimulationForChange() {
    // The items are about to be replaced: no item may play meanwhile.
    if (auto* frame = dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow())) frame->m_wndSimBar.StopSimulation();
}

void COrvixDoc::BecomeUntitled() {
    wxString name = GetDocumentManager() ? GetDocumentManager()->MakeNewDocumentName()
                                         : wxString::FromUTF8(kNewDocumentName);
    // The empty file name and the cleared saved mark send the next Save to SaveAs, so it does not
    // write over the file that failed to read.
    SetFilename(wxEmptyString, false);
    SetTitle(name);
    SetDocumentSaved(false);
}

bool COrvixDoc::OnSaveDocument(const wxString& filename) {
    if (filename.empty()) return false;
    if (!Core().SaveDocument(filename.utf8_string())) return false;
    // Reached only after the core has written the file: a failed save keeps the old name, title
    // and saved mark.
    SetFilename(filename, false);
    SetTitle(wxFileNameFromPath(filename));
    SetDocumentSaved(true);
    return true;
}

bool COrvixDoc::SaveAs() {
    wxDocTemplate* tmpl = GetDocumentTemplate();
    if (!tmpl) return false;
    const wxString filter = TemplateFilter(*tmpl);
    // The dialog starts in the folder of the current file; an untitled scenario has none and
    // starts in the manager's last directory.
    wxString folder = wxPathOnly(GetFilename());
    if (folder.empty() && GetDocumentManager()) folder = GetDocumentManager()->GetLastDirectory();
    constexpr unsigned IDS_TITLE_SAVE_AS = 62162;
    // A scenario without a file is offered under its name, with the
    // extension.
    wxString offered = wxFileNameFromPath(GetFilename());
    if (offered.empty()) offered = wxString::FromUTF8(kNewDocumentName);
    // With a default extension of "orx", an untitled scenario is offered as "Orvix.orx"; a name
    // that has an extension is offered unchanged.
    if (wxFileName(offered).GetExt().empty()) offered += "." + tmpl->GetDefaultExtension();
    wxFileDialog dlg(GetDocumentWindow(), wxString::FromUTF8(LoadResString(IDS_TITLE_SAVE_AS)), folder, offered,
                     filter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dlg.ShowModal() != wxID_OK) return false;
    wxString path = dlg.GetPath();
    wxString ext;
    wxFileName::SplitPath(path, nullptr, nullptr, &ext);
    // The dialog may return a name typed without an extension: "plan" becomes "plan.orx", while
    // "plan.txt" is kept as typed.
    if (ext.empty()) path += "." + tmpl->GetDefaultExtension();
    if (!OnSaveDocument(path)) return false;
    SetTitle(wxFileNameFromPath(path));
    // OnSaveDocument has already set this name without telling the views; this second call
    // notifies them.
    SetFilename(path, true);
    // Only a file the template opens goes on the recent list.
    if (tmpl->FileMatchesTemplate(path) && GetDocumentManager()) GetDocumentManager()->AddFileToHistory(path);
    return true;
}

// Both copies of the flag must change together. IsModified reads the core's, so setting only the
// framework's would leave the save question unaware of the change.
void COrvixDoc::Modify(bool modified) {
    Core().SetModifiedFlag(modified);
    wxDocument::Modify(modified);
}

bool COrvixDoc::IsModified() const { return Core().IsModified(); }

bool COrvixDoc::OnSaveModified() {
    if (!IsModified()) return true;
    // The framework would title the question with the application's display
    // name, which is the window class other programs look for.
    constexpr unsigned IDS_SAVE_CHANGES = 62160;
    const wxString question =
        wxString::Format(wxString::FromUTF8(LoadResString(IDS_SAVE_CHANGES)), GetUserReadableName());
    switch (ShowMessageBox(question, wxString::FromUTF8(kAppCaption), wxYES_NO | wxCANCEL | wxICON_QUESTION | wxCENTRE,
                         GetDocumentWindow())) {
    // The changes are given up: clearing the flag keeps a second check from asking again.
    case wxNO: Modify(false); return true;
    // Save decides whether the caller may go on. Cancelling the file dialog of an untitled
    // scenario returns false, which keeps the scenario open just as Cancel does here.
    case wxYES: return Save();
    default: return false;
    }
}

void COrvixDocManager::AddFileToHistory(const wxString& file) {
    // The document fell back to untitled when the file could not be read.
    if (wxGetApp().DocumentCore().GetPathName() != file.utf8_string()) return;
    // Reached only when the core's path equals this one exactly. The menu is refreshed after the
    // list has changed, since it shows the list's contents.
    wxDocManager::AddFileToHistory(file);
    RefreshFrameRecentFiles();
}

void COrvixDocManager::RemoveFileFromHistory(size_t i) {
    wxDocManager::RemoveFileFromHistory(i);
    RefreshFrameRecentFiles();
}

void COrvixDocManager::RefreshFrameRecentFiles() {
    // The list can change while there is no application object or main frame; then there is no
    // menu to refresh.
    if (auto* frame = wxTheApp ? dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow()) : nullptr)
        frame->RefreshRecentFiles();
}

wxDocument* COrvixDocManager::CreateDocument(const wxString& path, long flags) {
    // Checks only a path given by the caller. An empty path makes the framework call
    // SelectDocumentPath, which does the same check on the file chosen there.
    if (!(flags & wxDOC_NEW) && !path.empty() && !wxGetApp().DocumentCore().PrepareOpen(path.utf8_string()))
        return nullptr;
    return wxDocManager::CreateDocument(path, flags);
}

wxFileHistory* COrvixDocManager::OnCreateFileHistory() { return new wxFileHistory(4); }

void COrvixDocManager::OnMRUFileNotExist(unsigned n, const wxString& filename) {
    // The toolkit's own report was titled with the window class name.
    if (wxGetApp().DocumentCore().PrepareOpen(filename.utf8_string())) {
        // There again since the menu was opened.
        CreateDocument(filename, wxDOC_SILENT);
        return;
    }
    // The index is compared with the current count, so one past the end removes nothing.
    if (n < GetHistoryFilesCount()) RemoveFileFromHistory(n);
}

wxString COrvixDocManager::MakeNewDocumentName() { return wxString::FromUTF8(kNewDocumentName); }

wxDocTemplate* COrvixDocManager::SelectDocumentPath(wxDocTemplate** templates, int noTemplates, wxString& path,
                                                    long, bool save) {
    // The framework's own dialog, titled in the interface language: the
    // program has one template.
    if (noTemplates < 1 || !templates[0]) return nullptr;
    wxDocTemplate* tmpl = templates[0];
    constexpr unsigned IDS_TITLE_OPEN_FILE = 62149;
    // TemplateFilter ends with the pattern, so more patterns can be appended: "Orvix
    // (*.orx)|*.orx" becomes "Orvix (*.orx)|*.orx;*.ORX". This shows upper-case names where
    // matching is case-sensitive.
    const wxString filter = TemplateFilter(*tmpl) + ";" + tmpl->GetFileFilter().Upper();
    wxFileDialog dlg(wxTheApp->GetTopWindow(), wxString::FromUTF8(LoadResString(IDS_TITLE_OPEN_FILE)),
                     GetLastDirectory(), wxEmptyString, filter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK) {
        // The null template makes the framework give up the open before it closes the current
        // document.
        path.clear();
        return nullptr;
    }
    path = dlg.GetPath();
    // Stored before the check, so even after a refused file the next dialog starts in the same
    // folder.
    SetLastDirectory(wxPathOnly(path));
    if (!save && !wxGetApp().DocumentCore().PrepareOpen(path.utf8_string())) {
        path.clear();
        return nullptr;
    }
    return tmpl;
}

} // namespace orvix
