// The text entry: rich text (font, size, colours, bold, italic, underline,
// alignment), a shadow colour, the renderer's layout numbers, an optional
// background picture, 66 special-character buttons and a preview drawn as
// the board shows it. A line under the toolbar names the faces the text
// uses that this computer lacks (the board draws them in NanumGothic).
// Enter previews (in the face box it applies the typed face); only the
// "입력" button is OK. The last font settings are kept in the profile
// section "RichTextDlg", on OK and on Cancel alike.
//
// In: m_strRtf, m_nMinWidth, m_nMinHeight, m_nCharWidthPercent,
// m_nTopOffset, m_nLineSpacing, m_crShadow, m_nSmoothing, m_bFitScreen,
// m_strBackImage, m_nBoardWidth, m_nBoardHeight, m_nModuleWidth,
// m_nModuleHeight, m_nImageFormat, m_crFirstLed, m_crSecondLed.
// Out: m_strRtf (always "{\rtf..."), m_crBackground, the layout members,
// m_bBackImage, m_strBackImage.
#pragma once

#include "orvix/controls/message_text.h"
#include "orvix/controls/themed_button.h"
#include "orvix/editor/property_dialogs.h"
#include "orvix/model/rich_text.h"

#include <array>
#include <string>
#include <vector>

class wxComboBox;
class wxPanel;
class wxRichTextCtrl;
class wxToggleButton;

namespace orvix {

// The 66 special characters, by button id 1223..1288 (UTF-16 code units).
constexpr int kSpecialCharFirstId = 1223;
constexpr int kSpecialCharCount = 66;
extern const std::array<char16_t, kSpecialCharCount> kSpecialChars;

class CTextAddDlg : public CPropertyDialog {
public:
    explicit CTextAddDlg(wxWindow* parent = nullptr);
    ~CTextAddDlg() override;
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    // The editor's text as RTF, and the editor's text as the document.
    std::string EditorRtf() const;
    RichTextDocument EditorDocument() const;
    // The characters the runs of `doc` hold, in order.
    static std::string TypedText(const RichTextDocument& doc);
    void LoadEditor(const std::string& rtf);
    void InsertSpecialChar(int buttonId);
    void Preview();
    // The editor takes Enter for a new paragraph.
    bool KeepsEnter(wxWindow* focus) const override;
    // Toolbar state as the profile keeps it.
    bool RichEditIsBold() const;
    bool RichEditIsItalic() const;
    bool RichEditIsUnderline() const;
    int RichEditGetAlignment() const;

    std::string m_strRtf;
    std::string m_strFontName;
    int m_nFontSize = 10;
    uint32_t m_crFontColor = 0xFFFF, m_crFontHighlight = 0, m_crBackground = 0;
    int m_bBold = 0, m_bItalic = 0, m_bUnderline = 0, m_nAlign = 0;
    int m_nMinWidth = 0, m_nMinHeight = 0, m_nCharWidthPercent = 0, m_nTopOffset = 0, m_nLineSpacing = 0;
    uint32_t m_crShadow = 255;
    int m_nSmoothing = 0;
    int m_nBoardWidth = 0, m_nBoardHeight = 0, m_nModuleWidth = 0, m_nModuleHeight = 0;
    int m_nImageFormat = 2;
    uint32_t m_crFirstLed = 255, m_crSecondLed = 0x00FF00;
    std::string m_strBackImage;
    int m_bBackImage = 0, m_bFitScreen = 0, m_bShowGrid = 1, m_bClearType = 0;
    int m_nMargin = 3;

    wxRichTextCtrl* m_editor;
    CThemeApi m_themeApi;
    std::vector<CThemedButton*> m_charButtons;
    // The last preview: the board canvas (RGB, top row first) and where it
    // was drawn.
    std::vector<uint8_t> m_previewCanvas;
    PreviewRect m_previewRect;

private:
    void BuildToolbar(wxSizer* into);
    void ApplyCharStyle();
    void ApplyAlignment(int align);
    void ShowCaretStyle();
    void ReadProfile();
    void WriteProfile();
    void UpdateBackImage();
    void PaintPreview();
    // Names, on the warning line, the faces of `doc` (and the face for new
    // text) that are drawn in NanumGothic for want of an installed font.
    void UpdateFontWarning(const RichTextDocument& doc);

    // Completes the face typed into the face box with the first listed
    // face that begins so.
    void CompleteFace();
    // Shows a face in the box from the start of its name.
    void ShowFace(const wxString& face);

    wxComboBox* m_face;
    wxString m_faceTyped;  // the face box's text as last typed, without what completion added
    wxTextCtrl* m_size;
    wxToggleButton* m_bold;
    wxToggleButton* m_italic;
    wxToggleButton* m_underline;
    wxToggleButton* m_align[3];
    CColourPickerButton* m_textColour;
    CColourPickerButton* m_highlight;
    CColourPickerButton* m_background;
    CColourPickerButton* m_shadow;
    wxTextCtrl* m_layout[5];  // 1132..1136
    wxCheckBox* m_checkBackImage;
    wxCheckBox* m_checkGrid;
    wxCheckBox* m_checkClearType;
    wxCheckBox* m_checkFit;
    wxStaticText* m_backImage;
    CMessageText* m_fontWarning;  // 1304
    wxButton* m_fileButton;
    wxPanel* m_preview;
    bool m_bProfileWritten = false;
};

void RegisterTextAddDialog();

} // namespace orvix
