// Edit > Cut, Copy and Paste of the item list through the system clipboard.
// The block itself is made and read by orvix/model/item_clipboard.
#include "editor_form.h"

#include "orvix/files/pasted_copies.h"
#include "orvix/model/file_path.h"
#include "orvix/model/item_clipboard.h"
#include "platform/reasons.h"
#include "platform/text_encoding.h"
#include "platform/ui_services.h"

#include <filesystem>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/log.h>

namespace orvix {

namespace {

constexpr unsigned IDS_PASTE_FILES_GONE = 62268;

wxDataFormat OrvixFormat() { return wxDataFormat(kClipboardFormatName); }

void ShowClipboardError() {
    Ui().ShowMessage(wxSysErrorMsgStr(0).utf8_string(), "Orvix", MsgIcon::Error);
}

// The box for items whose files the copy they came from has removed: the
// text, then the files by name (their folder was that copy's, gone too).
std::string PastedFilesGoneText(const std::vector<std::string>& files) {
    std::string text = TableText(IDS_PASTE_FILES_GONE,
                                 "These pictures could not be pasted: the Orvix window they were copied from has "
                                 "been closed and has removed them. Nothing was pasted; copy the items again from "
                                 "an open window.");
    for (const std::string& f : files) text += "\n" + std::filesystem::path(CFilePath::ToNative(Cp949ToUtf8(f))).filename().string();
    return text;
}

} // namespace

bool CEditorForm::CanPaste() {
    // Asked on every menu and toolbar update: only the offered formats are
    // looked at here; the block's magic word is checked when it is pasted.
    // Asking another program waits in a nested event loop, where the next
    // update (or a board exchange pumping messages) asks again while the
    // clipboard is open: that one gets the last answer.
    static bool s_asking = false;
    static bool s_last = false;
    if (s_asking || wxTheClipboard->IsOpened()) return s_last;
    s_asking = true;
    bool ok = false;
    if (wxTheClipboard->Open()) {
        ok = wxTheClipboard->IsSupported(OrvixFormat());
        wxTheClipboard->Close();
    }
    s_asking = false;
    s_last = ok;
    return ok;
}

bool CEditorForm::CanCopy() const {
    // Only the highlighted rows are copied: none highlighted, nothing to do.
    if (g_scenarioItems.empty() || !m_wndItemList) return false;
    for (int row : m_wndItemList->SelectedRows())
        if (static_cast<size_t>(row) < g_scenarioItems.size()) return true;
    return false;
}

std::vector<int> CEditorForm::CopySelection() {
    const std::vector<int> rows = m_wndItemList->SelectedRows();
    if (rows.empty()) return {};
    std::vector<int> encoded;
    std::vector<uint8_t> block = EncodeItemsToClipboard(g_scenarioItems, rows, &encoded);
    if (!wxTheClipboard->Open()) {
        ShowClipboardError();
        return {};
    }
    auto* data = new wxCustomDataObject(OrvixFormat());
    data->SetData(block.size(), block.data());
    // The clipboard owns the data once it is set.
    const bool set = wxTheClipboard->SetData(data);
    wxTheClipboard->Close();
    if (!set) {
        ShowClipboardError();
        return {};
    }
    return encoded;
}

void CEditorForm::OnEditCopy() { CopySelection(); }

void CEditorForm::OnEditCut() {
    StopPlayback();
    const std::vector<int> copied = CopySelection();
    if (copied.empty()) return;
    // Only what reached the clipboard goes, highest first; each deletion
    // marks the scenario modified.
    for (auto it = copied.rbegin(); it != copied.rend(); ++it) {
        if (*it >= m_wndItemList->RowCount()) continue;
        m_wndItemList->DeleteRow(*it);
        m_store.DeleteItemAt(*it);
    }
    m_bHasItems = g_scenarioItems.empty() ? 0 : 1;
}

void CEditorForm::OnEditPaste() {
    StopPlayback();
    if (!wxTheClipboard->Open()) {
        ShowClipboardError();
        return;
    }
    std::vector<uint8_t> block;
    if (wxTheClipboard->IsSupported(OrvixFormat())) {
        wxCustomDataObject data(OrvixFormat());
        if (wxTheClipboard->GetData(data)) {
            const auto* p = static_cast<const uint8_t*>(data.GetData());
            block.assign(p, p + data.GetSize());
        }
    }
    wxTheClipboard->Close();
    if (!IsClipboardBlock(block)) return;
    ClipboardPaste paste = DecodeClipboardBlock(block);
    // Items copied in another running copy name that copy's files, which
    // it removes when it ends: they are copied into this copy's folder now,
    // so that copy ending later costs nothing. One already gone cannot be
    // pasted whole, so nothing is pasted and the box names it.
    const std::string own = m_hooks.ownTempFolder ? m_hooks.ownTempFolder() : std::string();
    const std::vector<std::string> gone = TakePastedCopies(paste.items, own);
    if (!gone.empty()) {
        Ui().ShowMessage(PastedFilesGoneText(gone), "Orvix", MsgIcon::Warning);
        return;
    }
    PasteItems(std::move(paste.items), m_wndItemList->GetInsertIndex());
}

int CEditorForm::PasteItems(std::vector<ScenarioItem> items, int row) {
    RowTextContext ctx;
    ctx.moduleX = m_settings.MODULEX;
    ctx.moduleY = m_settings.MODULEY;
    if (m_hooks.fillRowTextContext) m_hooks.fillRowTextContext(ctx);
    ctx.place = RowTextPlace::Paste;
    int inserted = 0;
    for (const ScenarioItem& item : items) {
        const ItemRowText text = BuildItemRowText(item, ctx);
        // The row and the record go in together or not at all.
        if (!m_store.InsertWithRow(item, text.typeName, text.description, row)) break;
        ++row;
        ++inserted;
    }
    m_bHasItems = g_scenarioItems.empty() ? 0 : 1;
    return inserted;
}

} // namespace orvix
