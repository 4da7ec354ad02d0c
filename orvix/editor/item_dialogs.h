// The item dialogs with lists and live samples: the effect chooser, the
// clock, the external-information item and the three counters. Each keeps
// its members; the opener puts values in and takes them back on OK through
// the dialog runner. Their rules live headless in item_dialog_values.h.
#pragma once

#include "orvix/editor/property_dialogs.h"
#include "orvix/model/item_dialog_values.h"
#include "orvix/model/scenario_item.h"

#include <string>

class wxButton;
class wxListBox;
class wxPanel;
class wxRadioButton;

namespace orvix {

class CEffectGroupList;
class CEffectItemList;
class CEffectPreview;
class CImageSlider;

// The folder of the digit glyphs ("font/" beside the program) the counter
// samples use when the opener gives none (m_strFontDir).
void SetDigitFontFolder(const std::string& folder);

class CEffectEditDlg : public CPropertyDialog {
public:
    explicit CEffectEditDlg(wxWindow* parent = nullptr);
    ~CEffectEditDlg() override;
    // In/out: m_nEffect, m_nFrames, m_nDelay (-1: from the catalogue).
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;

    void OnGroupSelected(int row);
    void OnEffectSelected(int row);
    void OnDefault();
    void OnSlider(int id, bool released);

    EffectChoice m_choice;
    int m_bInit = 0;
    ScenarioItem m_previewItem;
    CEffectGroupList* m_groups;
    CEffectItemList* m_effects;
    CImageSlider* m_sliderFrames;
    CImageSlider* m_sliderDelay;
    wxStaticText* m_lblFrames;
    wxStaticText* m_lblDelay;
    wxStaticText* m_lblTotal;
    CEffectPreview* m_preview;

private:
    void ShowTiming(bool play);
};

class CTimeDisplayDlg : public CPropertyDialog {
public:
    explicit CTimeDisplayDlg(wxWindow* parent = nullptr);
    // In/out: m_nSize, m_nSeconds, m_bDoubleWidth, m_nFormat, m_crColor.
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    int m_nSize = -1, m_nSeconds = 3, m_bDoubleWidth = 0, m_nListIndex = -1, m_nFormat = 0;
    uint32_t m_crColor = 255;
    wxChoice* m_listSize;
    wxListBox* m_listFormat;
    wxTextCtrl* m_editSeconds;
    wxCheckBox* m_checkDouble;
    CColourPickerButton* m_picker;
    wxPanel* m_sample;

private:
    void PaintSample();
};

class CExternalInfoDlg : public CPropertyDialog {
public:
    explicit CExternalInfoDlg(wxWindow* parent = nullptr);
    // In/out: m_nSize, m_nFormat, m_bDoubleWidth, m_crColor; out also
    // m_nColorIndex.
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    // The display name of a format in the interface language; no window.
    static std::string GetFormatName(int format);

    int m_nSize = -1, m_nFormat = -1, m_bDoubleWidth = 0;
    uint32_t m_crColor = 255;
    ExternalSizeFormats m_sizeFormats;
    wxChoice* m_listSize;
    wxListBox* m_listFormat;
    wxCheckBox* m_checkDouble;
    CColourPickerButton* m_picker;

private:
    void ShowFormats();
};

// The counter dialogs share the digit sample.
class CCounterDialog : public CPropertyDialog {
protected:
    CCounterDialog(wxWindow* parent, int dialogId);
    wxPanel* MakeSample();
    // Draws the CP949 form of `utf8Text` centred in the sample.
    void PaintDigits(const std::string& utf8Text, int size, int canvasWidth, int colorIndex);
    std::string m_strFontDir;
    wxPanel* m_sample = nullptr;
};

class CDDayDlg : public CCounterDialog {
public:
    explicit CDDayDlg(wxWindow* parent = nullptr);
    // In/out: m_nTargetDate (yymmdd), m_nForm, m_nSize, m_nColorIndex,
    // m_nDisplayFlags.
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    int m_nTargetDate, m_nForm = 0, m_nSize = 0, m_nColorIndex = 3, m_nDisplayFlags = 0;
    wxDatePickerCtrl* m_date;
    wxChoice* m_listForm;
    wxChoice* m_listSize;
    wxCheckBox* m_checkLastDay;
    CColourPickerButton* m_picker;
};

class CNoAccidentDisplayDlg : public CCounterDialog {
public:
    explicit CNoAccidentDisplayDlg(wxWindow* parent = nullptr);
    // In/out: m_nKind, m_nSize, m_nColorIndex, m_nDisplayFlags.
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;

    void ApplyEnableRule();

    int m_nKind = 0, m_nSize = 0, m_nColorIndex = 3, m_nDisplayFlags = 0, m_nDateFormat = 0;
    wxChoice* m_listKind;
    wxChoice* m_listSize;
    wxRadioButton* m_radio[3];
    wxListBox* m_listDate;
    CColourPickerButton* m_picker;
};

class CDeptNoAccidentDisplayDlg : public CPropertyDialog {
public:
    explicit CDeptNoAccidentDisplayDlg(wxWindow* parent = nullptr);
    // In/out: m_nDepartment (0 = department 1), m_nColumn, m_nSize,
    // m_nColorIndex.
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    int m_nColumn = 0, m_nSize = 0, m_nDepartment = 0, m_nColorIndex = 1;
    wxChoice* m_listDepartment;
    wxChoice* m_listColumn;
    wxChoice* m_listSize;
    CColourPickerButton* m_picker;
};

// Plugs the dialogs above into the editor's dialog runner.
void RegisterItemDialogs();

} // namespace orvix
