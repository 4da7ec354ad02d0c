// The registered-scenario manager (234) and item dialog (236) driven from
// code under Xvfb, and the send by shortcut number against the simulated
// board on a pseudo-terminal: the bytes the board holds are the entry's own
// pack, rebuilt only when something changed, and every failing step of the
// exchange is told.
#include "orvix/compiler/ui/registered_scenario_dlg.h"
#include "orvix/compiler/ui/registered_scenario_item_dlg.h"

#include "board_test_util.h"
#include "orvix/compiler/compile_strings.h"
#include "orvix/controls/color_progress_bar.h"
#include "orvix/controls/testing/gui_shots.h"
#include "orvix/files/scenario_file_io.h"
#include "platform/file_io.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"
#include "transfer_rig.h"

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <fstream>
#include <sys/stat.h>
#include <utime.h>

#include "orvix/controls/testing/x_keys.h"
#include <gtk/gtk.h>
#include <thread>

namespace orvix {
namespace {

using linktest::TransferRig;
using linktest::Via;
using test::BoardTempFolder;
namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string s = ReadText(path);
    return {s.begin(), s.end()};
}

// A scenario file of a copied picture and a text.
void WriteScenario(const std::string& path, const std::string& text, const std::string& temp) {
    fs::create_directories(fs::path(path).parent_path());
    const std::string copy = fs::path(path).parent_path() / "pic.bmp";
    fs::copy_file(test::Fixtures() + "bmp24.bmp", copy, fs::copy_options::overwrite_existing);
    EditorSettings settings;
    ScenarioFileEnvironment fenv;
    fenv.settings = &settings;
    fenv.tempFolder = temp;
    ScenarioFileIo io(fenv);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(io.WriteScenarioFile({test::PictureItem(ITEM_IMAGE, copy), test::TextItem(text)}, bytes));
    ASSERT_TRUE(WriteFileAtomic(path, bytes));
}

// Takes a window off the screen for good, so that a later test's windows
// are not grabbed under it.
void Gone(wxWindow* w) {
    w->Hide();
    w->Destroy();
    test::PumpFor(std::chrono::milliseconds(100));
}

std::vector<int> RowIds(const CRegisteredScenarioDlg& dlg) {
    std::vector<int> ids;
    for (int r = 0; r < dlg.List()->GetItemCount(); ++r) ids.push_back(std::stoi(dlg.List()->GetItemText(r, 1).ToStdString()));
    return ids;
}

struct Work {
    BoardTempFolder folder;
    std::string work;
    CLinkFrame link;
    std::string workFolder;
    Work() {
        UseBuiltinResources(OrvixBuiltinResources());
        EXPECT_FALSE(test::Fixtures().empty());
        work = folder / "work/";
        fs::create_directories(work);
        workFolder = work;
    }
    std::string Scenario(const std::string& rel, const std::string& text = "{\\rtf1 a}") {
        const std::string path = folder / rel;
        WriteScenario(path, text, folder / "t/");
        return path;
    }
    // index.dat holding these entries, in this order.
    void Index(const std::vector<DirectScenarioEntry>& entries) {
        CDirectScenarioList list;
        ASSERT_TRUE(list.SetFolder(work));
        list.m_entries = entries;
        ASSERT_TRUE(list.Save());
    }
    std::unique_ptr<CRegisteredScenarioDlg> Open() {
        auto dlg = std::make_unique<CRegisteredScenarioDlg>(nullptr, link, workFolder);
        EXPECT_TRUE(dlg->m_list.SetFolder(workFolder));
        EXPECT_TRUE(dlg->m_list.Load());
        dlg->OnInitDialog();
        return dlg;
    }
};

DirectScenarioEntry Entry(int id, const std::string& path, const std::string& d = "d") {
    return {id, 0, d, path, FileModifiedText(path)};
}

// What the item dialog is given in one run: typed number and description,
// the file chosen.
struct ItemInput {
    std::string id;
    std::string description;
    std::string file;
};

// An item-dialog runner that types `in` and presses OK; records what the
// dialog proposed and the messages it gave.
std::function<int(CRegisteredScenarioItemDlg&)> Typing(ItemInput in, int* proposed = nullptr) {
    return [in, proposed](CRegisteredScenarioItemDlg& item) {
        item.OnInitDialog();
        if (proposed) *proposed = int(item.m_nId);
        if (!in.id.empty()) static_cast<wxTextCtrl*>(item.FindWindow(CRegisteredScenarioItemDlg::IDC_ID))->SetValue(in.id);
        static_cast<wxTextCtrl*>(item.FindWindow(CRegisteredScenarioItemDlg::IDC_DESCRIPTION))->SetValue(in.description);
        const std::string file = in.file;
        item.m_chooseFile = [file] { return file; };
        item.OnFile();
        return item.OnOK() ? wxID_OK : wxID_CANCEL;
    };
}

// The item dialog's File button as a person uses it, under a window
// manager: the toolkit's chooser opens with its title in the language in
// use, and the file typed there becomes the entry's file.
TEST(RegisteredItem, TheFileChooserHasItsTitle) {
    test::WindowManager manager;
    ASSERT_TRUE(manager.Running()) << "openbox is needed";
    test::XKeys keys;
    ASSERT_TRUE(keys.Ok());
    Work w;
    const std::string file = w.Scenario("pick/Show.orx");
    auto* item = new CRegisteredScenarioItemDlg(nullptr);
    item->OnInitDialog();
    item->Show();
    item->Raise();
    ASSERT_TRUE(test::PumpUntil([&] { return item->IsShownOnScreen(); }, std::chrono::seconds(20)));
    test::PumpFor(std::chrono::milliseconds(400));
    struct Watch {
        test::XKeys* keys = nullptr;
        std::string file, title;
        bool seen = false;
        int ticks = 0, shown = 0;
    } watch;
    watch.keys = &keys;
    watch.file = file;
    const guint source = g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
            auto& w = *static_cast<Watch*>(data);
            if (++w.ticks > 1200) return G_SOURCE_REMOVE;
            GtkWidget* chooser = nullptr;
            GList* windows = gtk_window_list_toplevels();
            for (GList* l = windows; l; l = l->next)
                if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)) &&
                    gtk_window_is_active(GTK_WINDOW(l->data)))
                    chooser = GTK_WIDGET(l->data);
            g_list_free(windows);
            if (!chooser || ++w.shown < 8) return G_SOURCE_CONTINUE;
            w.seen = true;
            const char* title = gtk_window_get_title(GTK_WINDOW(chooser));
            w.title = title ? title : "";
            w.keys->Type(XK_l, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            w.keys->TypeText(w.file);
            w.keys->Type(XK_Return);
            return G_SOURCE_REMOVE;
        },
        &watch);
    const wxRect r = item->FindWindow(CRegisteredScenarioItemDlg::IDC_FILE)->GetScreenRect();
    keys.Click(r.x + r.width / 2, r.y + r.height / 2);
    const bool chosen = test::PumpUntil([&] { return item->m_strPath == file; }, std::chrono::seconds(60));
    if (!watch.seen && watch.ticks <= 1200) g_source_remove(source);
    ASSERT_TRUE(watch.seen) << "no file chooser";
    EXPECT_EQ(watch.title, LoadResString(IDS_TITLE_OPEN_SCENARIO));
    EXPECT_FALSE(watch.title.empty());
    EXPECT_TRUE(chosen) << item->m_strPath;
    Gone(item);
}

TEST(RegisteredManager, RowsAddModifyDeleteAndClose) {
    Work w;
    test::RecordingUi ui;
    const std::string a = w.Scenario("a/A.orx"), b = w.Scenario("b/B.orx"), c = w.Scenario("c/C.orx");
    w.Index({Entry(3, c, "third"), Entry(1, a), Entry(0, b), Entry(7, a), Entry(9, b)});
    auto dlg = w.Open();
    EXPECT_EQ(RowIds(*dlg), (std::vector<int>{0, 1, 3, 7, 9}));
    EXPECT_EQ(dlg->List()->GetItemText(2, 2).ToStdString(), "C");
    EXPECT_EQ(dlg->List()->GetItemText(2, 3).ToStdString(), "third");
    EXPECT_EQ(dlg->IdField()->GetValue(), "0");

    // Add with 0, 1, 3 in use proposes 2; with the third row selected the
    // new entry becomes the third row. An empty description is one blank.
    dlg->List()->SetItemState(2, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    test::PumpEvents();
    EXPECT_EQ(dlg->m_nCurrentId, 3);
    EXPECT_EQ(dlg->IdField()->GetValue(), "3");
    int proposed = -1;
    dlg->m_runItemDlg = Typing({"", "", a}, &proposed);
    dlg->OnAdd();
    EXPECT_EQ(proposed, 2);
    EXPECT_EQ(RowIds(*dlg), (std::vector<int>{0, 1, 2, 3, 7, 9}));
    EXPECT_EQ(dlg->m_list.m_entries[2].description, " ");
    EXPECT_EQ(dlg->m_list.m_entries[2].status, 0);
    EXPECT_TRUE(ui.messages.empty());

    // The item dialog's refusals: the message, and nothing added.
    const std::string txt = w.folder / "a/notes.txt";
    std::ofstream(txt) << "x";
    const std::string upper = w.folder / "a/UP.ORX";
    fs::copy_file(a, upper);
    struct Refusal {
        const char* name;
        ItemInput in;
        std::string message;
    } refusals[] = {
        {"not an orx", {"20", "x", txt}, CRegisteredScenarioItemDlg::kFileRefused},
        {"no file", {"20", "x", ""}, CRegisteredScenarioItemDlg::kFileRefused},
        {"quotation mark", {"20", "say \"hi\"", a}, LoadResString(IDS_REGISTERED_BAD_TEXT)},
        {"control character", {"20", "tab\there", a}, LoadResString(IDS_REGISTERED_BAD_TEXT)},
        {"number too large", {"2147483648", "x", a}, LoadResString(IDS_REGISTERED_BAD_ID)},
        {"not a number", {"-4", "x", a}, LoadResString(IDS_REGISTERED_BAD_ID)},
        {"number in use", {"7", "x", a}, "7"},
    };
    for (const Refusal& r : refusals) {
        ui.messages.clear();
        dlg->m_runItemDlg = Typing(r.in);
        dlg->OnAdd();
        ASSERT_EQ(ui.messages.size(), 1u) << r.name;
        EXPECT_NE(ui.messages[0].text.find(r.message), std::string::npos) << r.name << ": " << ui.messages[0].text;
        EXPECT_EQ(ui.messages[0].caption, "Orvix") << r.name;
        EXPECT_EQ(dlg->m_list.m_entries.size(), 6u) << r.name;
    }
    // ".ORX" is an orx; the largest number is taken.
    ui.messages.clear();
    dlg->List()->SetItemState(dlg->SelectedRow(), 0, wxLIST_STATE_SELECTED);
    dlg->m_runItemDlg = Typing({"2147483647", "upper", upper});
    dlg->OnAdd();
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_EQ(dlg->m_list.m_entries.size(), 7u);
    EXPECT_EQ(dlg->m_list.m_entries.back().id, 2147483647);

    // Modify keeps its own number and replaces the row in place.
    dlg->List()->SetItemState(1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    test::PumpEvents();
    dlg->m_runItemDlg = Typing({"", "changed", c});
    dlg->OnModify();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(dlg->m_list.m_entries[1].id, 1);
    EXPECT_EQ(dlg->m_list.m_entries[1].path, c);
    EXPECT_EQ(dlg->List()->GetItemText(1, 3).ToStdString(), "changed");
    EXPECT_EQ(dlg->IdField()->GetValue(), "1");
    EXPECT_EQ(dlg->SelectedRow(), 1);

    dlg->Show();
    test::SaveShot(dlg.get(), "dialog-234-registered-scenarios");

    // Delete removes the selected row; Delete all asks first.
    dlg->List()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    dlg->OnDelete();
    EXPECT_EQ(RowIds(*dlg), (std::vector<int>{0, 2, 3, 7, 9, 2147483647}));
    ui.answers = {false};
    dlg->OnDeleteAll();
    EXPECT_EQ(dlg->m_list.m_entries.size(), 6u);
    EXPECT_EQ(ui.questions.size(), 1u);

    // Closing saves; reopening sorts again.
    dlg->OnCancel();
    auto again = w.Open();
    EXPECT_EQ(RowIds(*again), (std::vector<int>{0, 2, 3, 7, 9, 2147483647}));
    EXPECT_NE(ReadText(w.work + "index.dat").find("id=\"2\" dscp=\" \""), std::string::npos);
    ui.answers = {true};
    again->OnDeleteAll();
    EXPECT_EQ(again->List()->GetItemCount(), 0);
    again->OnCancel();
    Gone(again.release());
    Gone(dlg.release());
    CDirectScenarioList headerOnly;
    ASSERT_TRUE(headerOnly.SetFolder(w.work));
    EXPECT_EQ(ReadText(w.work + "index.dat"), headerOnly.SaveText());
}

TEST(RegisteredManager, FolderChangeSavesFirstAndTheIdFieldTakesNumbers) {
    Work w;
    test::RecordingUi ui;
    const std::string a = w.Scenario("a/A.orx");
    w.Index({Entry(4, a), {6, 0, "gone", w.folder / "gone.orx", "20240105093000"}});
    const std::string other = w.folder / "other/";
    fs::create_directories(other);
    auto dlg = w.Open();
    // A scenario file that is not there: the cross, and never sent.
    wxListItem row;
    row.SetId(1);
    row.SetMask(wxLIST_MASK_IMAGE);
    ASSERT_TRUE(dlg->List()->GetItem(row));
    EXPECT_EQ(row.GetImage(), 1);
    row.SetId(0);
    ASSERT_TRUE(dlg->List()->GetItem(row));
    EXPECT_EQ(row.GetImage(), 0);
    dlg->m_nCurrentId = 6;
    dlg->OnSend();
    EXPECT_EQ(dlg->m_lastSend.step, RegisteredSendStep::NoEntry);
    dlg->m_list.m_entries.push_back(Entry(5, a));
    dlg->InsertRow(dlg->m_list.m_entries.back(), 2);

    // Cancel in the folder dialog: the same folder is read again, with the
    // change kept.
    dlg->m_chooseFolder = [](std::string&) { return false; };
    dlg->OnChangeFolder();
    EXPECT_EQ(RowIds(*dlg), (std::vector<int>{4, 5, 6}));
    // A folder whose name the entries' paths cannot hold in the code page
    // is refused as the path field refuses it, naming the characters; the
    // folder stays.
    const std::string before = w.workFolder;
    const size_t boxes = ui.messages.size();
    const std::string kanji = w.folder / "駅前広場/";
    fs::create_directories(kanji);
    dlg->m_chooseFolder = [&](std::string& f) {
        f = kanji;
        return true;
    };
    dlg->OnChangeFolder();
    ASSERT_EQ(ui.messages.size(), boxes + 1);
    EXPECT_NE(ui.messages.back().text.find("駅"), std::string::npos) << ui.messages.back().text;
    EXPECT_EQ(w.workFolder, before);
    EXPECT_EQ(RowIds(*dlg), (std::vector<int>{4, 5, 6}));
    EXPECT_FALSE(fs::exists(kanji + "index.dat"));
    ui.messages.resize(boxes);
    // Another folder: the list there (a new, empty one) and the frame's
    // folder changes.
    dlg->m_chooseFolder = [&](std::string& f) {
        f = other;
        return true;
    };
    dlg->OnChangeFolder();
    EXPECT_EQ(dlg->List()->GetItemCount(), 0);
    EXPECT_EQ(w.workFolder, other);
    EXPECT_TRUE(fs::exists(other + "index.dat"));

    if (std::getenv("ORVIX_SCREENSHOT_DIR")) {
        auto* item = new CRegisteredScenarioItemDlg(nullptr);
        item->m_bModify = 1;
        item->m_nId = 4;
        item->m_strPath = a;
        item->m_strDescription = "Morning news";
        item->OnInitDialog();
        item->Show();
        test::SaveShot(item, "dialog-236-registered-item");
        Gone(item);
    }
    // The ID field: the focus empties it (-1), typing makes the number.
    dlg->Show();
    dlg->IdField()->SetFocus();
    dlg->OnSetFocusId();
    EXPECT_EQ(dlg->m_nCurrentId, -1);
    EXPECT_EQ(dlg->IdField()->GetValue(), "");
    dlg->IdField()->SetValue("12");
    EXPECT_EQ(dlg->m_nCurrentId, 12);
    // No entry 12: Enter does nothing, no message.
    wxCommandEvent enter(wxEVT_TEXT_ENTER, CRegisteredScenarioDlg::IDC_ID);
    enter.SetEventObject(dlg->IdField());
    dlg->IdField()->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(dlg->m_lastSend.step, RegisteredSendStep::NoEntry);
    EXPECT_TRUE(ui.messages.empty());
    // A text that only starts with a listed number (as a paste puts it
    // past the field's filter) is refused, never sent as that number.
    for (const char* pasted : {"4x", "4 4", "99999999999"}) {
        dlg->IdField()->SetValue(pasted);
        dlg->IdField()->GetEventHandler()->ProcessEvent(enter);
        EXPECT_EQ(dlg->m_lastSend.step, RegisteredSendStep::NoEntry) << pasted;
        ASSERT_EQ(ui.messages.size(), 1u) << pasted;
        EXPECT_EQ(ui.messages[0].text, LoadResString(IDS_REGISTERED_BAD_ID));
        ui.messages.clear();
    }
    dlg->OnCancel();
    Gone(dlg.release());
}

// ---- The send against the simulated board ----------------------------------

struct SendRig {
    Work w;
    test::BoxTextRenderer renderer;
    ChunkPacker packer = InProcessPacker();
    int packs = 0;
    std::unique_ptr<TransferRig> rig;
    bool busy = false;
    std::vector<bool> busyChanges;

    // `timeoutMs` bounds every reply wait of the send: the long one while
    // every reply is needed, the short one around a board left silent.
    explicit SendRig(boardsim::Config cfg, int timeoutMs = linktest::kHeardTimeoutMs) {
        cfg.imageFormat = 16;
        rig = std::make_unique<TransferRig>(cfg, Via::Serial, orvix::METHOD_RESPONSE, timeoutMs);
        rig->frame.m_protocol.m_nBlockSize = 128;
        rig->frame.m_comm.m_nDsrPollMs = 1;
        rig->frame.m_comm.m_nDsrRisePollMs = 1;
        rig->frame.m_nComPort = linktest::kTransferPort;
    }
    std::unique_ptr<CRegisteredScenarioDlg> Open() {
        auto dlg = std::make_unique<CRegisteredScenarioDlg>(nullptr, rig->frame, w.workFolder);
        EXPECT_TRUE(dlg->m_list.SetFolder(w.workFolder));
        EXPECT_TRUE(dlg->m_list.Load());
        dlg->m_makeSendJob = [this] {
            RegisteredSendJob job;
            job.env.sources.textRenderer = &renderer;
            job.env.tempFolder = w.folder / "t/";
            job.env.showProgress = false;
            job.env.settings.PANELX = 96;
            job.env.settings.PANELY = 32;
            job.pack = [this](const std::string& p, std::span<const uint8_t> b, std::string& out) {
                ++packs;
                return packer(p, b, out);
            };
            job.setBusy = [this](bool b) {
                busy = b;
                busyChanges.push_back(b);
            };
            return job;
        };
        dlg->OnInitDialog();
        dlg->Show();
        return dlg;
    }
    void Send(CRegisteredScenarioDlg& dlg, int id) {
        dlg.m_nCurrentId = id;
        dlg.OnSend();
    }
};

TEST(RegisteredSend, EachEntryDeliversItsOwnPackRebuiltOnlyOnChange) {
    SendRig s({});
    test::RecordingUi& ui = s.rig->ui;
    // Two scenarios of one title in two folders.
    const std::string one = s.w.Scenario("x/Show.orx", "{\\rtf1 first}");
    const std::string two = s.w.Scenario("y/Show.orx", "{\\rtf1 second, longer text}");
    s.w.Index({Entry(1, one), Entry(2, two)});
    auto dlg = s.Open();

    // Typed into the ID field and Enter, as the user sends.
    dlg->OnSetFocusId();
    dlg->IdField()->SetValue("1");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, CRegisteredScenarioDlg::IDC_ID);
    enter.SetEventObject(dlg->IdField());
    dlg->IdField()->GetEventHandler()->ProcessEvent(enter);
    ASSERT_EQ(dlg->m_lastSend.step, RegisteredSendStep::Sent) << dlg->m_lastSend.why;
    EXPECT_EQ(dlg->m_lastSend.pack, RegisteredPackResult::Rebuilt);
    const std::vector<uint8_t> pack1 = ReadBytes(s.w.work + "reg1.kzp");
    EXPECT_EQ(s.rig->board->StoredFile(), pack1);
    EXPECT_EQ(s.packs, 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(s.busyChanges, (std::vector<bool>{true, false}));
    // The bar ran over the blocks.
    const int blocks = int((pack1.size() + 127) / 128);
    EXPECT_EQ(dlg->Progress()->m_nUpper, blocks);
    EXPECT_EQ(dlg->Progress()->GetPos(), blocks);
    test::SaveShot(dlg.get(), "dialog-234-registered-sent");

    // Unchanged: the same pack again, no conversion and no packing.
    s.Send(*dlg, 1);
    ASSERT_EQ(dlg->m_lastSend.step, RegisteredSendStep::Sent);
    EXPECT_EQ(dlg->m_lastSend.pack, RegisteredPackResult::Reused);
    EXPECT_EQ(s.packs, 1);

    // The other "Show.orx" delivers its own data.
    s.Send(*dlg, 2);
    ASSERT_EQ(dlg->m_lastSend.step, RegisteredSendStep::Sent) << dlg->m_lastSend.why;
    const std::vector<uint8_t> pack2 = ReadBytes(s.w.work + "reg2.kzp");
    EXPECT_EQ(s.rig->board->StoredFile(), pack2);
    EXPECT_NE(pack1, pack2);

    // Re-saved scenario, deleted pack, another board format: rebuilt.
    struct Change {
        const char* name;
        std::function<void()> apply;
    } changes[] = {
        {"re-saved", [&] { s.w.Scenario("x/Show.orx", "{\\rtf1 first, edited}"); }},
        {"pack deleted", [&] { fs::remove(s.w.work + "reg1.kzp"); }},
    };
    for (const Change& c : changes) {
        const int before = s.packs;
        struct stat st {};
        ::stat(one.c_str(), &st);
        c.apply();
        // A later second, so that the file's time text changes.
        utimbuf times{st.st_atime, st.st_mtime + 5};
        if (std::string(c.name) == "re-saved") ::utime(one.c_str(), &times);
        s.Send(*dlg, 1);
        ASSERT_EQ(dlg->m_lastSend.step, RegisteredSendStep::Sent) << c.name << dlg->m_lastSend.why;
        EXPECT_EQ(dlg->m_lastSend.pack, RegisteredPackResult::Rebuilt) << c.name;
        EXPECT_EQ(s.packs, before + 1) << c.name;
        EXPECT_EQ(s.rig->board->StoredFile(), ReadBytes(s.w.work + "reg1.kzp")) << c.name;
    }
    dlg->OnCancel();
    Gone(dlg.release());
}

// The ID field's text is sent as the number the check takes it for: with
// blanks around it (a paste) that number, never the 0 of the digits before
// the first blank; a field typed empty sends nothing, never entry 0.
TEST(RegisteredSend, TheIdFieldSendsTheNumberItsTextIsOrNothing) {
    SendRig s({});
    const std::string zero = s.w.Scenario("z/Zero.orx", "{\\rtf1 zero}");
    const std::string four = s.w.Scenario("f/Four.orx", "{\\rtf1 four}");
    s.w.Index({Entry(0, zero), Entry(4, four)});
    auto dlg = s.Open();
    const struct {
        const char* text;
        int sent;  // the entry whose pack the board stores, or -1
    } cases[] = {{"", -1}, {" 4", 4}, {"04 ", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        const size_t before = s.rig->board->Downloads().size();
        dlg->OnSetFocusId();
        dlg->IdField()->SetValue("4");
        dlg->IdField()->SetValue(c.text);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, CRegisteredScenarioDlg::IDC_ID);
        enter.SetEventObject(dlg->IdField());
        dlg->IdField()->GetEventHandler()->ProcessEvent(enter);
        if (c.sent < 0) {
            EXPECT_EQ(s.rig->board->Downloads().size(), before);
            continue;
        }
        ASSERT_EQ(dlg->m_lastSend.step, RegisteredSendStep::Sent) << dlg->m_lastSend.why;
        EXPECT_EQ(s.rig->board->StoredFile(), ReadBytes(s.w.work + "reg" + std::to_string(c.sent) + ".kzp"));
    }
    dlg->OnCancel();
    Gone(dlg.release());
}

// A send whose board answers every step up to its end frame and then
// falls silent: one time-out bounds the heard steps and the silent end, so
// it stays the rig's own, short enough for the silent end.
constexpr int kSilentEndTimeoutMs = 2000;

TEST(RegisteredSend, EveryFailingStepIsTold) {
    UseBuiltinResources(OrvixBuiltinResources());
    using boardsim::Fault;
    struct Case {
        const char* name;
        Fault fault;
        std::vector<int> queries;
        int count;
        RegisteredSendStep step;
        int code;
        unsigned text;  // 0: the communication box
        int result;     // the outcome named under the text
        int timeoutMs;
    } cases[] = {
        {"silent handshake", Fault::Silence, {}, 1000, RegisteredSendStep::Link, STEP_HANDSHAKE, 0, TARGET_NO_REPLY,
         linktest::kSilentTimeoutMs},
        {"refused header", Fault::NakBegin, {0x28}, 1000, RegisteredSendStep::Header, 0, IDS_REGISTERED_HEADER_REFUSED,
         TARGET_NO_REPLY, linktest::kHeardTimeoutMs},
        {"lost block", Fault::DropBlock, {0x300}, 1000, RegisteredSendStep::Blocks, -1, IDS_REGISTERED_BLOCKS_FAILED,
         TARGET_REFUSED, linktest::kHeardTimeoutMs},
        // A garbled end reply is a damaged one: not silence, not a refusal.
        {"end garbled", Fault::CorruptReply, {0xA8}, 1000, RegisteredSendStep::End, END_DAMAGED_REPLY,
         IDS_REGISTERED_END_FAILED, TARGET_DAMAGED_REPLY, linktest::kHeardTimeoutMs},
        {"end unanswered", Fault::Silence, {0xA8}, 1000, RegisteredSendStep::End, END_NO_REPLY,
         IDS_REGISTERED_END_FAILED, TARGET_NO_REPLY, kSilentEndTimeoutMs},
        {"end refused", Fault::RefuseEnd, {0xA8}, 1000, RegisteredSendStep::End, END_REFUSED,
         IDS_REGISTERED_END_FAILED, TARGET_REFUSED, linktest::kHeardTimeoutMs},
    };
    for (const Case& c : cases) {
        boardsim::Config cfg;
        cfg.fault = c.fault;
        cfg.faultQueries = c.queries;
        cfg.faultCount = c.count;
        SendRig s(cfg, c.timeoutMs);
        test::RecordingUi& ui = s.rig->ui;
        const std::string one = s.w.Scenario("x/Show.orx");
        s.w.Index({Entry(1, one)});
        auto dlg = s.Open();
        s.Send(*dlg, 1);
        EXPECT_EQ(dlg->m_lastSend.step, c.step) << c.name;
        if (c.code >= 0 || c.step != RegisteredSendStep::Blocks) EXPECT_EQ(dlg->m_lastSend.code, c.code) << c.name;
        if (c.step == RegisteredSendStep::Blocks) EXPECT_NE(dlg->m_lastSend.code, SEND_OK) << c.name;
        ASSERT_EQ(ui.messages.size(), 1u) << c.name;
        if (c.text == 0) {
            EXPECT_EQ(ui.messages[0].text, LoadResString(IDS_NO_BOARD_REPLY)) << c.name;
            EXPECT_EQ(ui.messages[0].caption, LoadResString(IDS_COMM_ERROR) + " : 1") << c.name;
        } else {
            const std::string head = LoadResString(c.text).substr(0, 12);
            EXPECT_EQ(ui.messages[0].text.compare(0, head.size(), head), 0) << c.name << ": " << ui.messages[0].text;
            EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error) << c.name;
            EXPECT_EQ(dlg->m_lastSend.result, c.result) << c.name;
            const std::string word = "\n" + TargetResultText(c.result);
            EXPECT_TRUE(ui.messages[0].text.ends_with(word)) << c.name << ": " << ui.messages[0].text;
        }
        // The end frame follows only a download whose blocks all arrived.
        const std::vector<boardsim::Download> downloads = s.rig->board->Downloads();
        const bool ended = !downloads.empty() && downloads.back().ended;
        EXPECT_EQ(ended, c.step == RegisteredSendStep::End) << c.name;
        EXPECT_FALSE(s.busy) << c.name;
        dlg->OnCancel();
        Gone(dlg.release());
    }
}

// A board that listed no block missing and then said nothing to the end
// frame gave no reply, as every other send of the link tells it; the
// board's confirmation reads as sent.
TEST(RegisteredSend, ASilentEndIsNoReply) {
    UseBuiltinResources(OrvixBuiltinResources());
    struct Case {
        const char* name;
        boardsim::Fault fault;
        RegisteredSendStep step;
        int code;
        int result;
        MsgIcon icon;
        int timeoutMs;
    } cases[] = {
        {"confirmed", boardsim::Fault::None, RegisteredSendStep::Sent, END_STORED, TARGET_CONFIRMED,
         MsgIcon::Information, linktest::kHeardTimeoutMs},
        {"silent end", boardsim::Fault::Silence, RegisteredSendStep::End, END_NO_REPLY, TARGET_NO_REPLY,
         MsgIcon::Error, kSilentEndTimeoutMs},
    };
    for (const Case& c : cases) {
        boardsim::Config cfg;
        cfg.fault = c.fault;
        cfg.faultQueries = {0xA8};
        cfg.faultCount = 1000;
        SendRig s(cfg, c.timeoutMs);
        test::RecordingUi& ui = s.rig->ui;
        s.w.Index({Entry(1, s.w.Scenario("x/Show.orx"))});
        auto dlg = s.Open();
        s.Send(*dlg, 1);
        EXPECT_EQ(dlg->m_lastSend.step, c.step) << c.name << dlg->m_lastSend.why;
        EXPECT_EQ(dlg->m_lastSend.code, c.code) << c.name;
        EXPECT_EQ(dlg->m_lastSend.result, c.result) << c.name;
        ASSERT_EQ(ui.messages.size(), 1u) << c.name;
        EXPECT_EQ(ui.messages[0].text, RegisteredSendText(1, dlg->m_lastSend)) << c.name;
        if (c.result == TARGET_NO_REPLY)
            EXPECT_TRUE(ui.messages[0].text.ends_with("\n" + TargetResultText(TARGET_NO_REPLY))) << ui.messages[0].text;
        EXPECT_EQ(ui.messages[0].icon, c.icon) << c.name;
        const std::vector<boardsim::Download> downloads = s.rig->board->Downloads();
        ASSERT_FALSE(downloads.empty()) << c.name;
        EXPECT_TRUE(downloads.back().ended) << c.name;
        EXPECT_FALSE(s.busy) << c.name;
        dlg->OnCancel();
        Gone(dlg.release());
    }
}

// A one-way link reads nothing back, not even the board's settings: the
// pack is made for the format the scenario was made for (RGY here, where
// the board would have said 16), the board is sent it, and the box says it
// was sent and could not be confirmed.
TEST(RegisteredSend, OneWayLinkSendsTheScenariosOwnFormatUnconfirmed) {
    UseBuiltinResources(OrvixBuiltinResources());
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "board paused" : "board reading");
        SendRig s({});
        CBoardProtocol& p = s.rig->frame.m_protocol;
        p.m_nTransferMethod = METHOD_SIMPLEX;
        p.m_nDrainMarginMs = 200;
        ASSERT_EQ(p.m_boardSettings.imageFormat, 0) << "never read";
        test::RecordingUi& ui = s.rig->ui;
        s.w.Index({Entry(1, s.w.Scenario("x/Show.orx"))});
        auto dlg = s.Open();
        ASSERT_TRUE(s.rig->Open());
        if (paused) s.rig->board->Hold(true);
        s.Send(*dlg, 1);
        EXPECT_EQ(dlg->m_lastSend.step, RegisteredSendStep::Sent) << dlg->m_lastSend.why;
        EXPECT_EQ(dlg->m_lastSend.pack, RegisteredPackResult::Rebuilt);
        EXPECT_EQ(dlg->m_lastSend.result, TARGET_UNCONFIRMED);
        ASSERT_EQ(ui.messages.size(), 1u);
        std::string sent = LoadResString(IDS_REGISTERED_SENT);
        sent.replace(sent.find("%d"), 2, "1");
        EXPECT_EQ(ui.messages[0].text, sent + "\n" + SentUnconfirmedText());
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Warning);
        // The container is one of the scenario's format, read by the
        // independent walker: RGY, not the board's 16.
        const std::string container = "'" + s.w.work + "reg1.rs1'";
        const test::ScriptRun rgy = test::RunWalker(container + " --format 2");
        EXPECT_EQ(rgy.exitCode, 0) << rgy.output;
        EXPECT_NE(test::RunWalker(container + " --format 16").exitCode, 0);
        // Sent again unchanged: the pack made for the scenario's format is
        // reused, not rebuilt. A one-way line sends no end frame: the board
        // stores the download once every block is in.
        s.rig->board->Hold(false);
        EXPECT_TRUE(linktest::Eventually([&] {
            const auto downloads = s.rig->board->Downloads();
            return !downloads.empty() && downloads.back().complete;
        }));
        EXPECT_FALSE(s.rig->board->Downloads().back().ended) << "an end frame over a one-way line";
        EXPECT_EQ(s.rig->board->Downloads().back().data, ReadBytes(s.w.work + "reg1.kzp"));
        ui.messages.clear();
        s.Send(*dlg, 1);
        EXPECT_EQ(dlg->m_lastSend.step, RegisteredSendStep::Sent);
        EXPECT_EQ(dlg->m_lastSend.pack, RegisteredPackResult::Reused);
        EXPECT_FALSE(s.busy);
        dlg->OnCancel();
        Gone(dlg.release());
    }
}

// The manager's Cancel, clicked through the X server while the blocks of a
// send wait on the line of a board that has gone silent, ends the send:
// nothing more reaches the board (no further block, no end frame), no box
// is shown, and the manager's buttons work again.
TEST(RegisteredSend, TheManagersCancelEndsTheBlockDownload) {
    UseBuiltinResources(OrvixBuiltinResources());
    test::XKeys keys;
    ASSERT_TRUE(keys.Ok());
    SendRig s({});
    test::RecordingUi& ui = s.rig->ui;
    boardsim::SimBoard& board = *s.rig->board;
    CLinkFrame& link = s.rig->frame;
    // Only the Cancel ends a wait this long.
    link.m_protocol.m_nReplyTimeoutMs = 60000;
    s.w.Index({Entry(1, s.w.Scenario("x/Show.orx"))});
    auto dlg = s.Open();
    test::PumpFor(std::chrono::milliseconds(300));
    wxWindow* cancel = dlg->FindWindow(wxID_CANCEL);
    ASSERT_NE(cancel, nullptr);
    bool clicked = false, cancelEnabled = false, handled = false;
    uint64_t onTheLine = 0;
    // What the program had handed to the line when it took the click (the
    // sender may have sent its next frame between the click and then). It
    // is counted where it is written: what the board can see of it at that
    // moment lags behind, since a pseudo-terminal moves written bytes to
    // its far end on a kernel worker of its own, and neither end counts
    // them meanwhile.
    cancel->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
        handled = true;
        onTheLine = link.m_comm.BytesWritten();
        e.Skip();
    });
    ui.onPump = [&] {
        // The send pumps only the link; the toolkit takes the click here.
        if (clicked) {
            wxTheApp->Yield(true);
            return;
        }
        if (board.Downloads().empty()) return;
        board.Hold(true);  // the board has the header and falls silent
        if (board.PendingBytes() == 0 || link.GetOutQueueCount() != 0) return;
        clicked = true;
        cancelEnabled = cancel->IsEnabled();
        const wxRect r = cancel->GetScreenRect();
        keys.Click(r.x + r.width / 2, r.y + r.height / 2);
    };
    s.Send(*dlg, 1);
    ui.onPump = nullptr;
    board.Hold(false);
    ASSERT_TRUE(clicked) << "no block reached the board";
    ASSERT_TRUE(handled) << "the click did not reach the Cancel";
    EXPECT_TRUE(cancelEnabled) << "Cancel is greyed during the send";
    EXPECT_EQ(dlg->m_lastSend.step, RegisteredSendStep::Cancelled) << dlg->m_lastSend.why;
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
    EXPECT_EQ(link.m_comm.BytesWritten(), onTheLine) << "bytes written after the Cancel";
    // The board gets exactly those bytes: the count is the line's.
    EXPECT_TRUE(test::PumpUntil([&] { return board.BytesRead() >= onTheLine; }));
    test::PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(board.BytesRead() + board.PendingBytes(), onTheLine) << "bytes after the Cancel";
    ASSERT_FALSE(board.Downloads().empty());
    EXPECT_FALSE(board.Downloads().back().ended) << "an end frame after the Cancel";
    EXPECT_TRUE(dlg->IsShown()) << "the Cancel of a send closed the manager";
    EXPECT_TRUE(dlg->FindWindow(CRegisteredScenarioDlg::IDC_SEND)->IsEnabled());
    EXPECT_FALSE(dlg->IsSending());
    EXPECT_FALSE(link.m_bCommandCancelled) << "the next send starts afresh";
    dlg->OnCancel();
    Gone(dlg.release());
}

} // namespace
} // namespace orvix
