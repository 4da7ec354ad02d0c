// The password dialogs under Xvfb: each runs modally, the test types into
// its fields and presses OK.
#include "orvix/link/ui/password_dialogs.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"

#include <gtest/gtest.h>

#include <wx/app.h>

using namespace orvix;

namespace {

// Shows `dlg` modally, lets `type` fill it and presses OK; a dialog that
// stays open is then cancelled.
template <class Dlg, class Type>
int PressOk(Dlg& dlg, Type type) {
    // Queued before ShowModal blocks, so it runs inside the modal loop; called directly, OnOK
    // would run before the dialog is modal. Capturing `dlg` by reference holds because the
    // caller's dialog outlives ShowModal.
    dlg.CallAfter([&dlg, type] {
        type(dlg);
        dlg.OnOK();
        // An accepted entry has already ended the loop, and its result must not be overwritten.
        // After a refusal this is what lets ShowModal return, so wxID_CANCEL stands for "refused"
        // in the tests below.
        if (dlg.IsModal()) dlg.EndModal(wxID_CANCEL);
    });
    return dlg.ShowModal();
}

TEST(PasswordDialogs, CheckDialogAcceptsTheBoardsAndTheMasterPasswords) {
    test::RecordingUi ui;
    // Order matters: "1111" in first place sets m_bMaster to 1, while "2222" in second place is
    // accepted with m_bMaster left at 0.
    const MasterPasswords masters{MakePasswordHash("1111"), MakePasswordHash("2222")};
    struct Case {
        const char* stored;
        const char* entry;
        const MasterPasswords* masters;
        int result;
        int master;
    };
    const MasterPasswords none;
    // "1111" against "8475" is refused without masters and accepted with them. An empty entry
    // passes only when the stored password is empty too.
    const Case cases[] = {
        {"", "", &none, wxID_OK, 0},           {"8475", "8475", &none, wxID_OK, 0},
        {"8475", "1111", &none, wxID_CANCEL, 0}, {"8475", "1111", &masters, wxID_OK, 1},
        {"8475", "2222", &masters, wxID_OK, 0},  {"8475", "", &masters, wxID_CANCEL, 0},
    };
    for (const Case& c : cases) {
        // The recorder is shared by all cases, so the counts below need it emptied each time.
        ui.messages.clear();
        CPasswordCheckDlg dlg(nullptr, *c.masters);
        EXPECT_EQ(dlg.GetTitle(), wxString::FromUTF8("비밀번호 확인"));
        dlg.m_strStored = c.stored;
        const int rc = PressOk(dlg, [&c](CPasswordCheckDlg& d) { d.m_wndEntry->ChangeValue(c.entry); });
        EXPECT_EQ(rc, c.result) << c.entry;
        EXPECT_EQ(dlg.m_bMaster, c.master) << c.entry;
        if (c.result == wxID_OK) {
            EXPECT_TRUE(ui.messages.empty()) << c.entry;
        } else {
            // ASSERT, since messages[0] is read next.
            ASSERT_EQ(ui.messages.size(), 1u) << c.entry;
            EXPECT_EQ(ui.messages[0].text, LoadResString(IDS_PASSWORD_WRONG));
            EXPECT_EQ(ui.messages[0].caption, "비밀번호 수정");
        }
    }
}

TEST(PasswordDialogs, ChangeDialogWantsFourToEightMatchingDigits) {
    test::RecordingUi ui;
    struct Case {
        const char* typed;
        const char* confirm;
        // 0 means the entry is accepted.
        unsigned refusal;
    };
    // Each refused pair breaks one rule: "123" matches but is short, "1234" and "1235" differ only
    // in the last digit.
    const Case cases[] = {{"123", "123", IDS_PASSWORD_DIGITS},
                          {"1234", "1235", IDS_PASSWORD_MISMATCH},
                          {"12ab", "12ab", IDS_PASSWORD_DIGITS},  // pasted letters
                          {"1234", "1234", 0}};
    for (const Case& c : cases) {
        ui.messages.clear();
        CPasswordChangeDlg dlg(nullptr);
        const int rc = PressOk(dlg, [&c](CPasswordChangeDlg& d) {
            d.m_wndNew->ChangeValue(c.typed);
            d.m_wndConfirm->ChangeValue(c.confirm);
        });
        if (c.refusal == 0) {
            EXPECT_EQ(rc, wxID_OK);
            EXPECT_EQ(dlg.m_strNew, c.typed);
            EXPECT_TRUE(ui.messages.empty());
        } else {
            EXPECT_EQ(rc, wxID_CANCEL) << c.typed;
            ASSERT_EQ(ui.messages.size(), 1u) << c.typed;
            EXPECT_EQ(ui.messages[0].text, LoadResString(c.refusal));
        }
    }
    // A ninth character is refused by the field itself.
    CPasswordChangeDlg dlg(nullptr);
    dlg.m_wndNew->WriteText("123456789");
    EXPECT_LE(dlg.m_wndNew->GetValue().length(), 8u);
}

} // namespace
