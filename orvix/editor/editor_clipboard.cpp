// Edit > Cut, Copy and Paste of the item list through the system clipboard.
// The block itself is made and read by orvix/model/item_clipboard.
#include "editor_form.h"

#include "orvix/model/item_clipboard.h"
#include "platform/ui_services.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/log.h>

namespace orvix {

namespace {

wxDataFormat OrvixFormat() { return wxDataFormat(kClipboardFormatName); }

void ShowClipboardError() {
    Ui().ShowMessage(wxSysErrorMsgStr(0).utf8_string(), "Orvix", MsgIcon::Error);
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
    // it removes when it ends.
    if (m_hooks.takePastedFiles) m_hooks.takePastedFiles(paste.items);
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
