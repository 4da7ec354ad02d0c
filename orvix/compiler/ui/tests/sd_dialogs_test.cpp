// The SD-card dialogs under Xvfb, with screenshots: the drive choice's
// listing rules, and the format dialog running by itself to its outcome.
#include "orvix/compiler/ui/removable_drive_dlg.h"
#include "orvix/compiler/ui/sd_format_dlg.h"

#include "orvix/controls/testing/gui_shots.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

namespace orvix {
namespace {

// Drives two dialogs directly through their members and child windows. The first test gives the
// drive dialog a made-up list through m_listDrives, built by the helper below, and compares the
// choice, m_strDrive and ChosenDrive. The second hands a FakeCard to the format dialog and reads
// the result from three places: the recorded message boxes, the files the card noted and the
// dialog's own counters. Members are set before a dialog is initialised or shown, because the
// lists and checks depend on them.
RemovableDrive Drive(const std::string& mount, const std::string& fs, bool removable, const std::string& label) {
    RemovableDrive d;
    d.name = label;
    d.device = "/dev/" + label;
    d.mountPoint = mount;
    d.fileSystem = fs;
    d.removable = removable;
    d.label = label;
    // 512 MiB for every drive, so size cannot be what separates listed drives from dropped ones.
    d.sizeBytes = 512ull << 20;
    return d;
}

TEST(SdDialogs, DriveChoiceListsWhatEachCommandOffers) {
    UseBuiltinResources(OrvixBuiltinResources());
    const std::vector<RemovableDrive> drives = {
        Drive("/media/u/FIXED/", "FAT32", false, "FIXED"), Drive("/media/u/OLD/", "FAT16", true, "OLD"),
        Drive("/media/u/CARD/", "FAT32", true, "CARD"), Drive("", "FAT32", true, "UNMOUNTED")};
    struct Case {
        // FIXED drops out for not being removable and UNMOUNTED for its empty mount point, though
        // both are FAT32. OLD appears only when FAT16 is allowed, and the input order is kept.
        bool allowFat16;
        std::vector<std::string> listed;
    } cases[] = {{false, {"/media/u/CARD/"}}, {true, {"/media/u/OLD/", "/media/u/CARD/"}}};
    for (const Case& c : cases) {
        CRemovableDriveDlg dlg(nullptr);
        dlg.m_bAllowFat16 = c.allowFat16;
        dlg.m_listDrives = [&] { return drives; };
        dlg.OnInitDialog();
        auto* choice = dynamic_cast<wxChoice*>(dlg.FindWindow(CRemovableDriveDlg::IDC_DRIVE));
        ASSERT_NE(choice, nullptr);
        ASSERT_EQ(choice->GetCount(), c.listed.size());
        EXPECT_EQ(dlg.m_strDrive, c.listed.front());
        // SetSelection sends no selection event in wxWidgets, so the handler is called by hand.
        // With one entry this picks index 0 again; only the two-entry case really moves, from OLD
        // to CARD.
        choice->SetSelection(static_cast<int>(c.listed.size()) - 1);
        dlg.OnSelChangeDrive();
        EXPECT_EQ(dlg.m_strDrive, c.listed.back());
        ASSERT_NE(dlg.ChosenDrive(), nullptr);
        EXPECT_EQ(dlg.ChosenDrive()->mountPoint, c.listed.back());
        if (c.allowFat16) {
            dlg.Show();
            wxYield();
            test::SaveShot(&dlg, "removable_drive_dlg");
        }
    }
    // No drive to offer: the dialog says so and how a card is found, for
    // each command its own file systems; OK cannot be pressed.
    for (const auto& [allowFat16, textId] : {std::pair{false, 61941u}, std::pair{true, 61942u}}) {
        CRemovableDriveDlg none(nullptr);
        none.m_bAllowFat16 = allowFat16;
        // Removable and mounted, so the file system alone rules this drive out for both commands.
        none.m_listDrives = [] { return std::vector<RemovableDrive>{Drive("/m/x/", "exfat", true, "X")}; };
        none.Show();
        wxYield();
        EXPECT_TRUE(none.m_strDrive.empty());
        EXPECT_EQ(none.ChosenDrive(), nullptr);
        EXPECT_FALSE(none.FindWindow(wxID_OK)->IsEnabled());
        auto* note = dynamic_cast<wxStaticText*>(none.FindWindow(CRemovableDriveDlg::IDC_NO_DRIVE));
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->IsShown());
        // Wrapping breaks lines at blanks; the words stay.
        wxString shown = note->GetLabel();
        // Both texts lose their line breaks, since the resource may hold breaks of its own.
        shown.Replace("\n", " ");
        wxString expected = wxString::FromUTF8(LoadResString(textId));
        expected.Replace("\n", " ");
        EXPECT_EQ(shown, expected);
        // The wrapped note must end inside the client area, or its last lines would be cut off.
        EXPECT_TRUE(note->GetRect().GetBottom() < none.GetClientSize().y);
        if (allowFat16) test::SaveShot(&none, "removable_drive_none");
    }
}

// A card in memory: formats as told, fills instantly.
class FakeCard final : public ICardMedium {
public:
    std::string Describe() override { return "fake"; }
    uint64_t TotalBytes() override { return total; }
    bool FormatFat32(std::string& why) override {
        // The reason is written on failure only; the dialog is expected to show it after its own
        // first line.
        if (!formats) why = "refused";
        return formats;
    }
    std::string FileSystem() override { return type; }
    uint64_t FreeBytes() override { return free; }
    bool FillFile(const std::string& name, uint64_t bytes, uint8_t value, const CardProgress& progress,
                  std::string&) override {
        // Noted before the callback and before any progress, so a fill that is cancelled still
        // counts, and onFill sees the current file included.
        files.emplace_back(name, bytes);
        if (onFill) onFill();
        EXPECT_EQ(value, 0xFF);
        for (uint64_t done = 0; done < bytes;) {
            // Progress moves in 64 MiB steps capped at the size: 100 MiB reports 64, then 100.
            // Zero bytes report nothing and succeed.
            done = std::min<uint64_t>(bytes, done + (64u << 20));
            if (progress && !progress(done)) return false;
        }
        return true;
    }
    bool PutTree(const std::string&, std::string&) override { return true; }

    uint64_t total = 513ull << 20, free = 1ull << 30;
    bool formats = true;
    std::string type = "FAT32";
    std::vector<std::pair<std::string, uint64_t>> files;
    std::function<void()> onFill;
};

TEST(SdDialogs, FormatDialogRunsByItselfToItsOutcome) {
    UseBuiltinResources(OrvixBuiltinResources());
    struct Case {
        const char* name;
        bool formats;
        std::string type;
        uint64_t free;
        const char* message;
        // Expected number of FillFile calls. Zero in the failing cases means the dialog must stop
        // before it writes its first file.
        size_t files;
    } cases[] = {
        {"success", true, "FAT32", 1ull << 30, "SD 카드를 포맷했습니다. ", 3},
        // A failure, then why on the next line.
        {"the formatter fails", false, "FAT32", 1ull << 30, "SD 카드를 포맷하지 못했습니다.\nrefused", 0},
        {"reads back as FAT16", true, "FAT16", 1ull << 30, "SD 카드를 포맷하지 못했습니다.\n", 0},
        {"no room", true, "FAT32", 100ull << 20, "SD 카드를 포맷하지 못했습니다.\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so the message count below covers that case alone.
        test::RecordingUi ui;
        auto card = std::make_unique<FakeCard>();
        card->formats = c.formats;
        card->type = c.type;
        card->free = c.free;
        // The dialog takes ownership of the card, so this pointer is fetched before the move and
        // is good only while dlg lives.
        FakeCard* fake = card.get();
        CSdFormatDlg dlg(nullptr, "/media/u/CARD/", std::move(card));
        if (std::string(c.name) == "success")
            fake->onFill = [&dlg, fake] {
                // Size 2 means the second file has just begun; the picture is taken once, from
                // inside ShowModal.
                if (fake->files.size() != 2) return;
                wxYield();
                test::SaveShot(&dlg, "sd_format_dlg");
            };
        dlg.ShowModal();
        // Shown again, it does not format again.
        if (std::string(c.name) == "success") dlg.ShowModal();
        // For success this also covers the second ShowModal: another run would add a message here
        // and files below.
        ASSERT_EQ(ui.messages.size(), 1u);
        if (c.files == 3) {
            EXPECT_EQ(ui.messages[0].text, c.message);
        } else {
            // The reason the card gave, or the one the check found (FAT16,
            // the room), in the interface language.
            EXPECT_EQ(ui.messages[0].text.rfind(c.message, 0), 0u) << ui.messages[0].text;
            // The prefix alone is not enough; some reason has to follow it.
            EXPECT_GT(ui.messages[0].text.size(), std::string("SD 카드를 포맷하지 못했습니다.\n").size()) << ui.messages[0].text;
        }
        EXPECT_EQ(fake->files.size(), c.files);
        // Holds in the failing cases too, so the block count may not depend on the format
        // succeeding.
        EXPECT_EQ(dlg.m_nBlocks, kSdLargeCardBlocks);
        auto* gauge = dynamic_cast<wxGauge*>(dlg.FindWindow(CSdFormatDlg::IDC_PROGRESS));
        ASSERT_NE(gauge, nullptr);
        EXPECT_EQ(gauge->GetRange(), int(2 * kSdLargeCardBlocks + 9));
        if (c.files == 3) {
            // A finished run stops one short of the gauge's range.
            EXPECT_EQ(dlg.m_nLastPosition, int(2 * kSdLargeCardBlocks + 8));
            EXPECT_EQ(dlg.m_strStatus, "포맷을 마쳤습니다");
            EXPECT_EQ(fake->files[1], std::make_pair(std::string("ksd0.ksd"), uint64_t(kSdLargeCardBlocks) * 512));
        }
    }
}

} // namespace
} // namespace orvix
