/*
 * Keeps one movie item's file path and repeat count, moving them between stored values and
 * controls. Load fills both members, TransferDataToWindow shows them, TransferDataFromWindow reads
 * back the repeat count alone, and Store returns both. A new path arrives from the file button or
 * from a name the movie tool reported; both ways meet in TakeFile, which checks the file before
 * the member and the label change together. From construction until destruction the dialog leaves
 * its pointer in the environment's movieDialog slot, so the environment has to be set before the
 * dialog is built.
 */
#include "orvix/editor/ui/movie_dlg.h"

#include "orvix/editor/movie_file_event.h"
#include "orvix/editor/ui/item_dialog_environment.h"
#include "orvix/model/item_dialogs.h"
#include "orvix/model/messages.h"
#include "orvix/model/movie_file.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "platform/ui_services.h"
#include "platform/system_text.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

namespace orvix {

namespace {
wxString Utf8(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }
} // namespace

CMovieDlg::CMovieDlg(wxWindow* parent) : CPropertyDialog(parent, IDD_MOVIE) {
    m_lblFile = new wxStaticText(this, IDC_MOVIE_FILE, wxEmptyString, wxDefaultPosition, wxSize(360, -1),
                                 wxST_ELLIPSIZE_MIDDLE | wxBORDER_SUNKEN);
    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    fileRow->Add(m_lblFile, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    auto* choose = new wxButton(this, IDC_KMV_FILE, DlgText(IDC_KMV_FILE));
    fileRow->Add(choose, 0, wxALIGN_CENTER_VERTICAL);
    m_body->Add(fileRow, 0, wxEXPAND | wxALL, 6);

    m_spinRepeat = new wxSpinCtrl(this, IDC_REPEAT, "1", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 100, 1);
    auto* repeatRow = new wxBoxSizer(wxHORIZONTAL);
    repeatRow->Add(new wxStaticText(this, wxID_ANY, DlgText(IDC_REPEAT + 10000)), 0,
                   wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    repeatRow->Add(m_spinRepeat, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 16);
    auto* editor = m_btnEditor = new wxButton(this, IDC_MOVIE_EDITOR, DlgText(IDC_MOVIE_EDITOR));
    repeatRow->AddStretchSpacer();
    repeatRow->Add(editor, 0, wxALIGN_CENTER_VERTICAL);
    m_body->Add(repeatRow, 0, wxEXPAND | wxALL, 6);
    // The movie tool is a program of its own, installed apart: without it
    // the button would only fail with the system's "No such file".
    const std::string tool = MovieToolStartOf(GetItemDialogEnvironment().movieDir, {}).program;
    // Looked up once, while the dialog is built: a tool installed while it is open leaves the
    // button grey until the next opening.
    const bool installed = MovieToolInstalled(tool);
    m_lblNoEditor = new wxStaticText(this, wxID_ANY, installed ? wxString() : Utf8(LoadResString(62100) + "\n" + tool));
    m_lblNoEditor->Wrap(FromDIP(420));
    m_lblNoEditor->Show(!installed);
    m_body->Add(m_lblNoEditor, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    editor->Enable(installed);
    Finish();

    choose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnKmvFile(); });
    editor->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMovieEditor(); });
    Bind(EVT_MOVIE_FILE_NAME, [this](wxThreadEvent& e) { OnMovieFileName(e.GetPayload<std::string>()); });
    // The view holds the open dialog, so the tool's names reach it.
    if (wxWindow** slot = GetItemDialogEnvironment().movieDialog) *slot = this;
    // Destroy events of child controls travel up to this handler too, so the object is compared;
    // otherwise the first dying control would empty the slot.
    Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == this) Unregister();
        e.Skip();
    });
}

CMovieDlg::~CMovieDlg() { Unregister(); }

// The comparison makes a second call harmless and leaves the slot alone when another dialog has
// registered itself there since.
void CMovieDlg::Unregister() {
    if (wxWindow** slot = GetItemDialogEnvironment().movieDialog; slot && *slot == this) *slot = nullptr;
}

// The path is taken unchecked and the count unclamped: a stored 500 stays 500 here and becomes 100
// when it is shown.
void CMovieDlg::Load(const DialogValues& v) {
    m_strMovieFile = v.String("m_strMovieFile");
    m_nRepeat = v.Int("m_nRepeat", 1);
}

void CMovieDlg::Store(DialogValues& v) const {
    v.strings["m_strMovieFile"] = m_strMovieFile;
    v.ints["m_nRepeat"] = m_nRepeat;
}

bool CMovieDlg::TransferDataToWindow() {
    m_lblFile->SetLabel(Utf8(m_strMovieFile));
    m_spinRepeat->SetValue(std::clamp(m_nRepeat, 1, 100));
    return true;
}

// The path needs no reading back, as TakeFile has already set the member along with the label.
bool CMovieDlg::TransferDataFromWindow() {
    m_nRepeat = std::clamp(m_spinRepeat->GetValue(), 1, 100);
    return true;
}

// On any refusal both the member and the label keep the earlier file, so OK stores what is shown.
bool CMovieDlg::TakeFile(const std::string& path) {
    const MovieFileCheck check = CheckMovieFile(path);
    if (check == MovieFileCheck::NotKmv) return false;  // other media: ignored, as the filter offers them
    if (check != MovieFileCheck::Ok) {
        Ui().ShowMessage(MovieFileMessage(check, path), "Orvix", MsgIcon::Warning);
        return false;
    }
    m_strMovieFile = path;
    m_lblFile->SetLabel(Utf8(path));
    return true;
}

void CMovieDlg::OnKmvFile() {
    const std::string path = ChooseItemDialogFile(this, IDD_MOVIE, LoadResString(61550), "*.kmv");
    if (!path.empty()) TakeFile(path);
}

bool CMovieDlg::OnMovieFileName(const std::string& bytes) {
    const std::string name = MovieNameFromMessage(bytes);
    return !name.empty() && TakeFile(name);
}

// stat follows links, so a link to an executable counts. The regular-file test is needed because a
// folder can pass X_OK as well.
bool CMovieDlg::MovieToolInstalled(const std::string& program) {
    struct stat st {};
    return ::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(program.c_str(), X_OK) == 0;
}

// A greyed button does not stop a direct call, and the tool may vanish after the dialog opened;
// Start then fails and error gives the reason shown.
bool CMovieDlg::OnMovieEditor() {
    const MovieToolStart start = MovieToolStartOf(GetItemDialogEnvironment().movieDir, m_strMovieFile);
    ProcessOptions options;
    options.program = start.program;
    options.args = start.args;
    options.workingFolder = start.workingFolder;
    options.hidden = false;
    options.endsWithParent = false;  // the movie tool outlives the program
    Process tool;
    int error = 0;
    if (!tool.Start(options, &error)) {
        Ui().ShowMessage(start.program + "\n" + SystemErrorText(error), "Orvix", MsgIcon::Warning);
        return false;
    }
    // The tool runs on by itself; nobody waits for it.
    tool.Detach();
    return true;
}

} // namespace orvix
