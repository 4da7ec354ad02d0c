// The movie dialog (248): a movie item's ".kmv" file and its repeat count.
// It checks a chosen file's header, starts the movie tool, and while it is
// open takes the file names the tool reports (through the main window).
#pragma once

#include "orvix/editor/property_dialogs.h"

#include <string>

class wxSpinCtrl;
class wxButton;

namespace orvix {

class CMovieDlg : public CPropertyDialog {
public:
    enum : int {
        IDC_KMV_FILE = 3,
        IDC_MOVIE_EDITOR = 4,
        IDC_MOVIE_FILE = 1194,
        IDC_REPEAT = 1195,
    };

    explicit CMovieDlg(wxWindow* parent = nullptr);
    ~CMovieDlg() override;
    // In/out: m_strMovieFile (UTF-8), m_nRepeat (1..100).
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    // Button 3: choose a ".kmv" file; it replaces the shown one only when
    // its header is right.
    void OnKmvFile();
    // Button 4: start the movie tool, not waited for. False (with a
    // message naming the program and the system's reason) when it fails.
    // When the tool is not installed the button is greyed and the dialog
    // says what the tool is and where it is looked for.
    bool OnMovieEditor();
    // Whether the movie tool is there to start (an executable file).
    static bool MovieToolInstalled(const std::string& program);
    // A file name the movie tool reported (its bytes as sent): taken
    // after the same check as a chosen file. True when it was taken.
    bool OnMovieFileName(const std::string& bytes);

    std::string m_strMovieFile;
    int m_nRepeat = 1;
    wxStaticText* m_lblFile;
    wxSpinCtrl* m_spinRepeat;
    wxButton* m_btnEditor;
    wxStaticText* m_lblNoEditor;  // shown when the tool is not installed

private:
    bool TakeFile(const std::string& path);
    void Unregister();
};

} // namespace orvix
