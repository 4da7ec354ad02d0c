// The small modal dialogs of the items and editor settings. Each has plain
// members; its opener puts values in, runs it and on OK takes them back
// (through the dialog runner, by member name). Every range check goes
// through CPropertyDialog::CheckValue: the message, the focus back on the
// control, and the dialog stays open. Enter is OK and Esc is Cancel.
#pragma once

#include "orvix/model/dialog_runner.h"

#include <cstdint>
#include <vector>

#include <wx/dialog.h>

class wxChoice;
class wxCheckBox;
class wxDatePickerCtrl;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;
class wxTimePickerCtrl;
class wxWindow;

namespace orvix {

class CColourPickerButton;

class CPropertyDialog : public wxDialog {
public:
    // Members in and out, by the member names of the dialog.
    virtual void Load(const DialogValues& values) = 0;
    virtual void Store(DialogValues& values) const = 0;

    // Reads an edit as a number and checks lo..hi; on a fault shows the
    // range message, puts the focus back and answers false.
    static bool CheckValue(wxTextCtrl* edit, long long lo, long long hi, long long& value);

protected:
    CPropertyDialog(wxWindow* parent, int dialogId);
    wxString DlgText(unsigned controlId) const;
    // Rows of label and control, then the OK/Cancel buttons.
    void AddRow(unsigned labelControlId, wxWindow* control);
    void AddRow(const wxString& label, wxWindow* control);
    wxTextCtrl* NumberEdit(int id);
    wxChoice* DropList(int id, const std::vector<unsigned>& itemTextIds);
    wxTimePickerCtrl* TimePicker(int id);
    void Finish(unsigned okTextControlId = 1);
    // Whether the control with the focus takes Enter itself (a multi-line
    // text, an edit that acts on Enter); everywhere else Enter presses the
    // default button, as it does in an edit.
    virtual bool KeepsEnter(wxWindow* focus) const;

    int m_nDialogId;
    wxSizer* m_body;
};

class CWaitTimeDlg : public CPropertyDialog {
public:
    explicit CWaitTimeDlg(wxWindow* parent = nullptr);
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    unsigned m_nWaitValue = 0;
    int m_nWaitUnit = 1;  // 0 seconds, 1 milliseconds, 2 minutes
    wxTextCtrl* m_editValue;
    wxChoice* m_listUnit;
};

class CTimeScheduleDlg : public CPropertyDialog {
public:
    explicit CTimeScheduleDlg(wxWindow* parent = nullptr);
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    int m_nHour = 12, m_nMinute = 0;
    wxTimePickerCtrl* m_time;
};

class CBrightnessDlg : public CPropertyDialog {
public:
    explicit CBrightnessDlg(wxWindow* parent = nullptr);
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    unsigned m_nBrightness = 0;
    int m_nHour = 12, m_nMinute = 0;
    wxTextCtrl* m_editBrightness;
    wxTimePickerCtrl* m_time;
};

class CKeyIdDlg : public CPropertyDialog {
public:
    explicit CKeyIdDlg(wxWindow* parent = nullptr);
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    unsigned m_nKeyId = 0;
    wxTextCtrl* m_editKeyId;
};

class CDateScheduleDlg : public CPropertyDialog {
public:
    explicit CDateScheduleDlg(wxWindow* parent = nullptr);
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    int m_nFromDate, m_nToDate;  // yymmdd, today by default
    int m_nDateKind = 0;
    wxDatePickerCtrl* m_from;
    wxDatePickerCtrl* m_to;
};

class CExternalOutputDlg : public CPropertyDialog {
public:
    explicit CExternalOutputDlg(wxWindow* parent = nullptr);
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    void OnPortChange();

    int m_nPort = 1, m_nValue = 0;
    wxChoice* m_listPort;
    wxTextCtrl* m_editValue;
};

class CImageTypeDlg : public CPropertyDialog {
public:
    explicit CImageTypeDlg(wxWindow* parent = nullptr);
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    static int FormatToIndex(int code);
    static int IndexToFormat(int index);

    int m_nImageFormat = 2;
    wxChoice* m_listFormat;
};

class CScreenSizeDlg : public CPropertyDialog {
public:
    explicit CScreenSizeDlg(wxWindow* parent = nullptr);
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    void OnSizeChange();
    void DrawModuleGrid();

    int m_nModulesAcross = 0, m_nModulesDown = 0, m_nModuleWidth = 16, m_nModuleHeight = 16;
    wxString m_strPixelWidth, m_strPixelHeight;
    wxSpinCtrl* m_spin[4];
    wxStaticText* m_pixelWidth;
    wxStaticText* m_pixelHeight;
    wxWindow* m_box;
    wxWindow* m_grid;

private:
    void PaintGrid();
    int m_nGridCell = 0;
};

class CPreviewSettingsDlg : public CPropertyDialog {
public:
    explicit CPreviewSettingsDlg(wxWindow* parent = nullptr);
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    int m_nZoomIndex = 0;
    bool m_bShowGrid = false;
    wxChoice* m_listZoom;
    wxCheckBox* m_checkGrid;
};

class CTabPositionDlg : public CPropertyDialog {
public:
    explicit CTabPositionDlg(wxWindow* parent = nullptr);
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    void OnTabChange();
    void OnPositionChange();

    std::vector<uint32_t> m_tabPositions;
    unsigned m_nTab = 1;
    int m_nPosition = 0;
    wxTextCtrl* m_editTab;
    wxTextCtrl* m_editPosition;

private:
    bool m_bFilling = false;
};

class CColorItemDlg : public CPropertyDialog {
public:
    explicit CColorItemDlg(wxWindow* parent = nullptr);
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;

    uint32_t m_crColor = 0;
    CColourPickerButton* m_picker;
};

class CLedColorDlg : public CPropertyDialog {
public:
    explicit CLedColorDlg(wxWindow* parent = nullptr);
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;

    uint32_t m_crFirstLed = 0x0000FF, m_crSecondLed = 0x00FF00;
    CColourPickerButton* m_first;
    CColourPickerButton* m_second;
};

// The runner's factory for one dialog class: values in, ShowModal, values
// out on OK.
template <class Dialog>
bool RunPropertyDialog(wxWindow* parent, DialogValues& values) {
    Dialog dlg(parent);
    dlg.Load(values);
    if (dlg.ShowModal() != wxID_OK) return false;
    dlg.Store(values);
    return true;
}

// Plugs every dialog above into the editor's dialog runner by template id.
void RegisterPropertyDialogs();

} // namespace orvix
