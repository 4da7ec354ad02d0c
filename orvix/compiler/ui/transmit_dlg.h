// CTransmitDlg (dialog 175): sends the packed scenario container, or the
// container in packed 32 KB chunks, to every target of the link and shows
// the time, the progress and the storage use. The work is
// SendSingleContainer or SendChunkedContainer; the dialog shows and cancels
// it.
#pragma once

#include "orvix/compiler/transmit_scenario.h"
#include "transfer_meter.h"

#include <memory>
#include <string>
#include <vector>
#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxStaticText;

namespace orvix {

class CColorProgressBar;

class CTransmitDlg : public wxDialog {
public:
    enum {
        IDD = 175,
        IDC_SEND = 3,
        IDC_CANCEL = 2,
        IDC_CLOSE = 1,
        IDC_PROGRESS = 1066,
        IDC_ELAPSED = 1033,
        IDC_PROGRESS_TEXT = 1035,
        IDC_STORAGE = 1089,
        IDC_FILE_SIZE = 1069,
        IDC_USAGE = 1070,
        IDC_DELETE_FIRST = 1158,
        IDC_DEVICE = 1211,
    };

    CTransmitDlg(wxWindow* parent, CLinkFrame& frame);
    ~CTransmitDlg() override;

    // Set by the opener before the dialog shows.
    std::string m_strPackPath;
    // What the compile wrote, and whether the packed file nests two
    // packings: the send proves its bytes unpack to it.
    ContentDigest m_compiled;
    bool m_bPackedTwice = false;
    uint32_t m_nCapacity = 0;  // the file must be smaller, unless nothing can be read back
    uint64_t m_nFileSize = 0;
    float m_fUsage = 0;
    int m_nMode = 0;  // 0 one container, 2 chunks
    bool m_bDeleteFirst = true;
    // Chunk mode: the compiled container (the network link sends it whole),
    // the folder of the packed chunks, their records and the bytes
    // announced to the board.
    std::string m_strContainerPath;
    std::string m_strChunkFolder;
    std::vector<ChunkRecord> m_chunks;
    uint32_t m_nTotalBlocks = 0;
    uint32_t m_nTotalSize = 0;

    void OnInitDialog();
    void OnSend();
    void OnCancel();

    bool IsSending() const { return m_bSending; }
    // Seconds counted while the last send ran.
    unsigned Elapsed() const { return m_meter ? m_meter->Elapsed() : 0; }
    SendOutcome m_lastOutcome = SendOutcome::Failed;
    // Ends the dialog (tests replace it when the dialog is not modal).
    std::function<void(int)> m_end;

private:
    void Finish(int code);
    CLinkFrame& m_frame;
    bool m_bSending = false;
    std::unique_ptr<CTransferMeter> m_meter;
    wxButton* m_send = nullptr;
    wxButton* m_close = nullptr;
    wxCheckBox* m_deleteFirst = nullptr;
    CColorProgressBar* m_bar = nullptr;
    wxStaticText* m_elapsed = nullptr;
    wxStaticText* m_progressText = nullptr;
    wxStaticText* m_storage = nullptr;
    wxStaticText* m_fileSize = nullptr;
    wxStaticText* m_usage = nullptr;
    wxStaticText* m_device = nullptr;
};

} // namespace orvix
