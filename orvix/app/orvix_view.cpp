/*
 * Routes the editor's menu commands to the main frame's form and inserts scenario files into the
 * open scenario. OnCreate binds the commands and their enabled states, and the handlers look the
 * form up when they run, so a missing form disables or ignores a command. On New and Open the
 * document calls OnInitialUpdate before the core reads and FinishInitialUpdate after it.
 * InsertScenario stops playback, lets the core change the items, then refreshes the simulation
 * window and the preview.
 */
#include "orvix_view.h"

#include "main_frame.h"
#include "orvix_doc.h"

#include "orvix_app.h"
#include "orvix/editor/editor_form.h"
#include "platform/profile.h"
#include "platform/resources.h"

#include <wx/app.h>
#include <wx/filedlg.h>

namespace orvix {

wxIMPLEMENT_DYNAMIC_CLASS(COrvixView, wxView);

namespace {

// Field n of the document template string (fields separated by '\n').
std::string TemplateField(const std::string& s, int n) {
    // Skips n separators, then takes the text up to the next one. For "a\nb\nc" and n = 1, start
    // moves to 2 and the result is "b". For the last field find returns npos; the count is then
    // huge and substr cuts it at the end of the string. With too few fields the result is empty.
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = s.find('\n', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    return s.substr(start, s.find('\n', start) - start);
}

std::string ChooseScenarioFile(wxWindow* parent) {
    // The document template's filter, "Orvix 파일 (*.orx)".
    std::string name = TemplateField(LoadResString(IDR_MAINFRAME), 3);
    // Used when the resource string is missing or has no field 3, so that the filter still has a
    // visible name.
    if (name.empty()) name = "Orvix (*.orx)";
    constexpr unsigned IDS_TITLE_OPEN_SCENARIO = 62147;
    wxFileDialog dlg(parent, wxString::FromUTF8(LoadResString(IDS_TITLE_OPEN_SCENARIO)), wxEmptyString, wxEmptyString,
                     wxString::FromUTF8(name) + "|*.orx;*.ORX", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK) return {};
    return dlg.GetPath().utf8_string();
}

} // namespace

bool COrvixView::OnCreate(wxDocument* doc, long flags) {
    if (!wxView::OnCreate(doc, flags)) return false;
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnInsertScenario(); },
         CMainFrame::WxCommandId(ID_INSERT_SCENARIO));
    // The editor's commands, run by the form.
    auto command = [this](int id, void (CEditorForm::*run)()) {
        // Captures run by value, because the parameter is gone by the time the menu command
        // arrives.
        Bind(wxEVT_MENU, [this, run](wxCommandEvent&) {
            if (CEditorForm* form = Form()) (form->*run)();
        }, CMainFrame::WxCommandId(id));
    };
    command(ID_RUN, &CEditorForm::OnRun);
    command(ID_STOP, &CEditorForm::OnStop);
    command(ID_IMAGE_TYPE, &CEditorForm::OnImageType);
    command(ID_LED_COLORS, &CEditorForm::OnLedColors);
    command(ID_DEFAULT_TAB, &CEditorForm::OnDefaultTab);
    // The Insert menu (Region and Built-in image among them).
    for (const InsertCommandInfo& info : InsertCommands()) {
        // Already bound above to the view's own handler. The toolkit tries later bindings first,
        // so binding it again here would send the command to the form instead.
        if (info.commandId == ID_INSERT_SCENARIO) continue;
        // The id is copied into the handler, which outlives the loop variable info.
        Bind(wxEVT_MENU, [this, id = info.commandId](wxCommandEvent&) {
            if (CEditorForm* form = Form()) form->OnInsertCommand(id);
        }, CMainFrame::WxCommandId(info.commandId));
    }
    command(ID_EDIT_COPY, &CEditorForm::OnEditCopy);
    command(ID_EDIT_CUT, &CEditorForm::OnEditCut);
    command(ID_EDIT_PASTE, &CEditorForm::OnEditPaste);
    for (int id : {int(ID_EDIT_COPY), int(ID_EDIT_CUT)})
        Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
            CEditorForm* form = Form();
            // Without a form the command is greyed out; the other update handlers below follow the
            // same rule.
            e.Enable(form && form->CanCopy());
        }, CMainFrame::WxCommandId(id));
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(Form() && CEditorForm::CanPaste()); },
         CMainFrame::WxCommandId(ID_EDIT_PASTE));
    // Run and the settings commands while stopped; Stop while playing.
    for (int id : {int(ID_RUN), int(ID_IMAGE_TYPE), int(ID_LED_COLORS), int(ID_DEFAULT_TAB)})
        Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
            CEditorForm* form = Form();
            e.Enable(form && form->CanRun());
        }, CMainFrame::WxCommandId(id));
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
        CEditorForm* form = Form();
        e.Enable(form && form->CanStop());
    }, CMainFrame::WxCommandId(ID_STOP));
    // Insert > Built-in image needs a package.
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
        CEditorForm* form = Form();
        e.Enable(form && form->CanInsertBuiltInImage());
    }, CMainFrame::WxCommandId(ID_INSERT_BUILTIN_IMAGE));
    // The view gets no window of its own: it shares the main frame, which OnInitialUpdate,
    // FinishInitialUpdate and InsertScenario fetch back through GetFrame.
    SetFrame(wxTheApp->GetTopWindow());
    // Makes this the document manager's current view, through which the framework passes menu and
    // update events to the bindings above.
    Activate(true);
    return true;
}

// Clears the frame's pointer only if it still names this view; a newer view may have registered
// itself already, and its entry must stay.
bool COrvixView::OnClose(bool) {
    // The main frame outlives its views; only let go of it.
    if (auto* frame = dynamic_cast<CMainFrame*>(GetFrame()); frame && frame->m_pView == this)
        frame->m_pView = nullptr;
    Activate(false);
    return true;
}

// The cast is unchecked, so this view may only be attached to a COrvixDoc. A null document stays
// null.
COrvixDoc* COrvixView::GetDocument() const { return static_cast<COrvixDoc*>(wxView::GetDocument()); }

CEditorForm* COrvixView::Form() const {
    auto* frame = dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow());
    return frame ? frame->m_wndEditor : nullptr;
}

EditorSettings& COrvixView::Settings() const {
    auto* frame = dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow());
    return frame->EditorSettingsBlock();
}

void COrvixView::OnInitialUpdate() {
    // The document reads a recorded file right after this (COrvixDoc).
    auto* frame = dynamic_cast<CMainFrame*>(GetFrame());
    if (!frame) return;
    // Registered before the core reads, so the frame already points to the new view during the
    // read.
    frame->m_pView = this;
    frame->ShowSimulationBar();
    if (frame->m_wndEditor) frame->m_wndEditor->SetUpControlsOnce();
}

void COrvixView::FinishInitialUpdate(bool fileRead) {
    // The form does the whole update when there is one. Without it only the simulation window is
    // left to follow, and only if a read was attempted.
    if (CEditorForm* form = Form())
        form->FinishInitialUpdate(fileRead);
    else if (auto* frame = dynamic_cast<CMainFrame*>(GetFrame()); frame && fileRead)
        frame->ShowSimulationBar();
}

void COrvixView::OnInsertScenario() {
    std::string path = m_chooseScenarioFile ? m_chooseScenarioFile() : ChooseScenarioFile(GetFrame());
    if (!path.empty()) InsertScenario(path);
}

int COrvixView::InsertScenario(const std::string& path) {
    auto* frame = dynamic_cast<CMainFrame*>(GetFrame());
    // The items change: nothing may play meanwhile.
    if (CEditorForm* form = Form())
        form->StopPlayback();
    else if (frame)
        frame->m_wndSimBar.StopSimulation();
    IItemListModel* list = frame ? frame->m_pItemList : nullptr;
    ScenarioDocumentCore& core = wxGetApp().DocumentCore();
    // The row is taken before the insertion. With no list and 5 items it is 5, which appends; in
    // an empty scenario it is 0.
    const int row = list ? list->GetInsertIndex() : static_cast<int>(core.Items().size());
    const int result = core.InsertScenarioFile(path, row);
    // A file that could not be read changed nothing.
    if (result == ScenarioDocumentCore::kInsertNotOpened) return result;
    // Only 0 marks the document as modified. Other results except kInsertNotOpened still go on to
    // the refresh below, and the caller receives them unchanged.
    if (result == 0) {
        if (COrvixDoc* doc = GetDocument()) doc->Modify(true);
    }
    // The file may have brought its board size and image format; the
    // display format follows with the window, the preview with it.
    if (frame) frame->ShowSimulationBar();
    // Comes after ShowSimulationBar, since the preview has to be made for the display format set
    // there.
    if (CEditorForm* form = Form()) form->RemakeEffectPreview();
    return result;
}

} // namespace orvix
