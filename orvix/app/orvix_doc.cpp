#include "orvix_doc.h"

#include "main_frame.h"
#include "orvix_app.h"
#include "orvix_view.h"
#include "orvix/model/file_path.h"
#include "platform/ui_services.h"

#include <wx/filehistory.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>

namespace orvix {

wxIMPLEMENT_DYNAMIC_CLASS(COrvixDoc, wxDocument);

ScenarioDocumentCore& COrvixDoc::Core() const { return wxGetApp().DocumentCore(); }

std::string COrvixDoc::GetFileNameFromPath(const std::string& path) { return CFilePath(path).GetFileName(); }

bool COrvixDoc::OnNewDocument() {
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
    SetFilename(filename, false);
    SetTitle(wxFileNameFromPath(filename));
    SetDocumentSaved(true);
    RunInitialUpdate();
    return true;
}

void COrvixDoc::RunInitialUpdate() {
    if (auto* view = dynamic_cast<COrvixView*>(GetFirstView())) view->OnInitialUpdate();
    if (Core().RunInitialUpdate() == ScenarioDocumentCore::LoadResult::Failed) BecomeUntitled();
    // The board size and format may have come with the file.
    if (auto* view = dynamic_cast<COrvixView*>(GetFirstView()))
        view->FinishInitialUpdate();
    else if (auto* frame = dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow()))
        frame->ShowSimulationBar();
}

void COrvixDoc::StopSimulationForChange() {
    // The items are about to be replaced: no item may play meanwhile.
    if (auto* frame = dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow())) frame->m_wndSimBar.StopSimulation();
}

void COrvixDoc::BecomeUntitled() {
    wxString name = GetDocumentManager() ? GetDocumentManager()->MakeNewDocumentName() : wxString("Orvix");
    SetFilename(wxEmptyString, false);
    SetTitle(name);
    SetDocumentSaved(false);
}

bool COrvixDoc::OnSaveDocument(const wxString& filename) {
    if (filename.empty()) return false;
    if (!Core().SaveDocument(filename.utf8_string())) return false;
    SetFilename(filename, false);
    SetTitle(wxFileNameFromPath(filename));
    SetDocumentSaved(true);
    return true;
}

void COrvixDoc::Modify(bool modified) {
    Core().SetModifiedFlag(modified);
    wxDocument::Modify(modified);
}

bool COrvixDoc::IsModified() const { return Core().IsModified(); }

bool COrvixDoc::OnSaveModified() {
    if (!IsModified()) return true;
    // The framework would title the question with the application's display
    // name, which is the window class other programs look for.
    const wxString question = wxString::Format(_("Do you want to save changes to %s?"), GetUserReadableName());
    switch (wxMessageBox(question, wxString::FromUTF8(kAppCaption), wxYES_NO | wxCANCEL | wxICON_QUESTION | wxCENTRE,
                         GetDocumentWindow())) {
    case wxNO: Modify(false); return true;
    case wxYES: return Save();
    default: return false;
    }
}

void COrvixDocManager::AddFileToHistory(const wxString& file) {
    // The document fell back to untitled when the file could not be read.
    if (wxGetApp().DocumentCore().GetPathName() != file.utf8_string()) return;
    wxDocManager::AddFileToHistory(file);
    RefreshFrameRecentFiles();
}

void COrvixDocManager::RemoveFileFromHistory(size_t i) {
    wxDocManager::RemoveFileFromHistory(i);
    RefreshFrameRecentFiles();
}

void COrvixDocManager::RefreshFrameRecentFiles() {
    if (auto* frame = wxTheApp ? dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow()) : nullptr)
        frame->RefreshRecentFiles();
}

wxDocument* COrvixDocManager::CreateDocument(const wxString& path, long flags) {
    if (!(flags & wxDOC_NEW) && !path.empty() && !wxGetApp().DocumentCore().PrepareOpen(path.utf8_string()))
        return nullptr;
    return wxDocManager::CreateDocument(path, flags);
}

wxDocTemplate* COrvixDocManager::SelectDocumentPath(wxDocTemplate** templates, int count, wxString& path, long flags,
                                                    bool save) {
    wxDocTemplate* chosen = wxDocManager::SelectDocumentPath(templates, count, path, flags, save);
    if (chosen && !save && !path.empty() && !wxGetApp().DocumentCore().PrepareOpen(path.utf8_string())) {
        path.clear();
        return nullptr;
    }
    return chosen;
}

wxFileHistory* COrvixDocManager::OnCreateFileHistory() { return new wxFileHistory(4); }

} // namespace orvix
