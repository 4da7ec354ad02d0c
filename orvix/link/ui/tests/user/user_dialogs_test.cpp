// The link's dialogs as a person meets them, under a window manager with
// clicks and keys through the X server, in every interface language (the
// Japanese one in its own interface face, as the program draws it):
// - a refused ping's report, its statistics included, shows whole in the
//   network dialog's message area, and long texts show whole there, in the
//   serial dialog's area and in message boxes: the toolkit's own layout of
//   each text is no taller and no wider than the room the text is given;
// - Program Transfer's file chooser has its title, and the dialog opened
//   again keeps the file chosen before, its chooser starting at it;
// - every line of Program Transfer's log reads whole in the log: a line
//   wider than the log wraps onto rows within its width;
// - Alt and a button's access key reaches the button with the cursor in a
//   field that takes digits only, which still refuses letters; in Turkish
//   the keys labelled I and i reach "&İptal".
#include "orvix/link/link_settings.h"
#include "orvix/link/ui/comm_setup_dlg.h"
#include "orvix/link/ui/net_connect_dlg.h"
#include "orvix/link/ui/package_dialogs.h"
#include "orvix/link/ui/password_dialogs.h"
#include "orvix/link/ui/serial_connect_dlg.h"
#include "orvix/link/ui/special_size_dlg.h"

#include "orvix/controls/access_keys.h"
#include "orvix/controls/log_list_box.h"
#include "orvix/controls/message_box/message_box.h"
#include "orvix/controls/testing/fit_check.h"
#include "orvix/controls/testing/gui_shots.h"
#include "platform/font.h"
#include "platform/program_paths.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtk/gtk.h>
#include <string>
#include <vector>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/textctrl.h>

#include "orvix/controls/testing/x_keys.h"

namespace orvix {
namespace {

using namespace std::chrono_literals;

// The window manager, started before the first window of the program.
class WindowManagerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_wm = std::make_unique<test::WindowManager>();
        ASSERT_TRUE(m_wm->Running()) << "openbox";
    }
    void TearDown() override { m_wm.reset(); }

private:
    std::unique_ptr<test::WindowManager> m_wm;
};
::testing::Environment* const kWindowManager = ::testing::AddGlobalTestEnvironment(new WindowManagerEnvironment);

struct Language {
    const char* tag;
    const char* module;  // "" for the program's own Korean texts
};
const Language kLanguages[] = {
    {"ko", ""}, {"en", "Lang\\OrvixEng.dll"}, {"ja", "Lang\\OrvixJpn.dll"}, {"tr", "Lang\\OrvixTur.dll"}};

// The interface texts of `language`, and the face the program draws them
// in: the Japanese interface face for Japanese, the desktop's otherwise.
void UseLanguage(const Language& language) {
    UseBuiltinResources(OrvixBuiltinResources());
    if (*language.module) {
        ASSERT_TRUE(LoadResourceModule(language.module)) << language.module;
    }
    static const std::string desktop = [] {
        gchar* current = nullptr;
        g_object_get(gtk_settings_get_default(), "gtk-font-name", &current, nullptr);
        std::string name = current ? current : "Sans 10";
        g_free(current);
        return name;
    }();
    std::string face = desktop;
    if (std::string(language.tag) == "ja") {
        PangoFontDescription* desc = pango_font_description_from_string(desktop.c_str());
        pango_font_description_set_family(desc, kJapaneseInterfaceFamily);
        gchar* name = pango_font_description_to_string(desc);
        face = name;
        g_free(name);
        pango_font_description_free(desc);
    }
    g_object_set(gtk_settings_get_default(), "gtk-font-name", face.c_str(), nullptr);
}

class UserDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        SetAssetFolder(ORVIX_BINARY_DIR "/bin");
        ASSERT_TRUE(keys.Ok());
    }
    void TearDown() override {
        UseLanguage(kLanguages[0]);
        SetAssetFolder("");
    }
    // Shown and settled by the window manager, in front.
    void Settle(wxWindow* w) {
        w->Raise();
        ASSERT_TRUE(test::PumpUntil([&] { return w->IsShownOnScreen(); }, 20s));
        test::PumpFor(400ms);
    }
    void ClickOn(wxWindow* w) {
        const wxRect r = w->GetScreenRect();
        keys.Click(r.x + r.width / 2, r.y + r.height / 2);
    }
    test::XKeys keys;
};

// The toolkit's label of a window (inside a frame a border puts around it).
GtkLabel* LabelOf(wxWindow* w) {
    GtkWidget* widget = static_cast<GtkWidget*>(w->GetHandle());
    while (widget && !GTK_IS_LABEL(widget) && GTK_IS_BIN(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
    return widget && GTK_IS_LABEL(widget) ? GTK_LABEL(widget) : nullptr;
}

// What of a label's text does not show: its laid-out text (the layout the
// label draws, wrapped at the width it was given) against its room.
std::string CutOf(GtkLabel* label) {
    if (!label) return "no label";
    int w = 0, h = 0;
    pango_layout_get_pixel_size(gtk_label_get_layout(label), &w, &h);
    const int roomW = gtk_widget_get_allocated_width(GTK_WIDGET(label));
    const int roomH = gtk_widget_get_allocated_height(GTK_WIDGET(label));
    if (h <= roomH + 1 && w <= roomW + 1) return {};
    return "text of " + std::to_string(w) + "x" + std::to_string(h) + " in " + std::to_string(roomW) + "x" +
           std::to_string(roomH);
}

// The message area of a dialog shows its text whole, lies inside the
// dialog with everything else, and the dialog on the screen.
void ExpectWhole(wxDialog& dlg, int id, const std::string& what) {
    wxWindow* area = dlg.FindWindow(id);
    ASSERT_NE(area, nullptr);
    const std::string cut = CutOf(LabelOf(area));
    EXPECT_TRUE(cut.empty()) << what << ": " << cut;
    for (const std::string& c : test::FindClippedControls(&dlg)) ADD_FAILURE() << what << ": " << c;
    EXPECT_TRUE(wxDisplay(0u).GetClientArea().Contains(dlg.GetScreenRect())) << what << ": off the screen";
}

// With ORVIX_SCREENSHOT_DIR, what the screen shows of `window` as
// `name`.png, read from the X server by ImageMagick (the toolkit's screen
// DC can give a stale frame under Xvfb).
void SaveScreenPicture(wxWindow* window, const std::string& name) {
    const char* dir = std::getenv("ORVIX_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    test::PumpFor(300ms);
    const wxRect r = window->GetScreenRect();
    const std::string cmd = "import -window root -crop " + std::to_string(r.width) + "x" + std::to_string(r.height) +
                            "+" + std::to_string(r.x) + "+" + std::to_string(r.y) + " +repage '" + dir + "/" + name +
                            ".png'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// What a refused echo says, as the program's echo says it.
EchoReply Refused() {
    EchoReply reply;
    reply.status = EchoReply::Failed;
    reply.reason = LoadResString(62150);
    reply.reason.replace(reply.reason.find("%s"), 2, "1 0");
    return reply;
}

// Ping clicked on a board whose echo is refused: five requests, the reason
// once, then the statistics, all of it readable in the message area.
TEST_F(UserDialogs, RefusedPingShowsItsStatisticsWholeInEveryLanguage) {
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.tag);
        UseLanguage(language);
        auto* dlg = new CNetConnectDlg(nullptr);
        dlg->m_nBoardIp = 0x7F000001;
        dlg->m_nPingGapMs = 10;
        dlg->m_echo = [](uint32_t, int) { return Refused(); };
        dlg->Show();
        Settle(dlg);
        ClickOn(dlg->FindWindow(CNetConnectDlg::IDC_PING));
        const std::string statistics = PingStatistics("127.0.0.1", 5, 0);
        ASSERT_TRUE(test::PumpUntil([&] { return dlg->m_strMessage.find(statistics) != std::string::npos; }, 30s))
            << dlg->m_strMessage;
        test::PumpFor(400ms);
        ExpectWhole(*dlg, CNetConnectDlg::IDC_MESSAGE, "ping report");
        SaveScreenPicture(dlg, std::string("ping-refused-") + language.tag);
        dlg->Destroy();
        test::PumpFor(100ms);
    }
}

// Long texts of the program in each language: whole in the connection
// dialogs' message areas and in message boxes.
TEST_F(UserDialogs, LongTextsShowWholeInMessageAreasAndBoxes) {
    const unsigned ids[] = {62150, 61863, 61503, 61504, 62220, 62381, 62383, 62384, 62395, 62502, 62506, 62511};
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.tag);
        UseLanguage(language);
        std::vector<std::string> texts;
        for (unsigned id : ids) texts.push_back(LoadResString(id));
        // The whole refused ping report.
        PingReport report("192.168.0.2");
        for (int k = 0; k < 5; ++k) report.Add(Refused());
        texts.push_back(PingHeader("192.168.0.2") + "\n" + report.Text());

        CLinkFrame frame;
        auto* serial = new CSerialConnectDlg(nullptr, frame, nullptr);
        auto* net = new CNetConnectDlg(nullptr);
        serial->Show();
        net->Show();
        Settle(net);
        for (const std::string& text : texts) {
            serial->SetMessage(text);
            net->SetMessage(text);
            test::PumpFor(200ms);
            ExpectWhole(*serial, CSerialConnectDlg::IDC_MESSAGE, "serial dialog: " + text);
            ExpectWhole(*net, CNetConnectDlg::IDC_MESSAGE, "network dialog: " + text);
        }
        serial->Destroy();
        net->Destroy();
        test::PumpFor(100ms);

        // Each as a message box, closed by Enter once it has been measured.
        for (const std::string& text : texts) {
            struct Watch {
                test::XKeys* keys = nullptr;
                std::vector<std::string> cut;
                bool seen = false;
                int ticks = 0, shown = 0;
            } watch;
            watch.keys = &keys;
            const guint source = g_timeout_add(
                50,
                [](gpointer data) -> gboolean {
                    auto& w = *static_cast<Watch*>(data);
                    if (++w.ticks > 1200) return G_SOURCE_REMOVE;
                    GtkWidget* box = nullptr;
                    GList* windows = gtk_window_list_toplevels();
                    for (GList* l = windows; l; l = l->next)
                        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)) &&
                            gtk_window_is_active(GTK_WINDOW(l->data)))
                            box = GTK_WIDGET(l->data);
                    g_list_free(windows);
                    // Measured once the window manager has settled it.
                    if (!box || ++w.shown < 8) return G_SOURCE_CONTINUE;
                    w.seen = true;
                    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
                    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
                    const int boxW = gtk_widget_get_allocated_width(box), boxH = gtk_widget_get_allocated_height(box);
                    for (GList* c = children; c; c = c->next) {
                        GtkWidget* child = GTK_WIDGET(c->data);
                        if (!GTK_IS_LABEL(child) || !gtk_widget_get_visible(child)) continue;
                        if (std::string cut = CutOf(GTK_LABEL(child)); !cut.empty()) w.cut.push_back(cut);
                        int x = 0, y = 0;
                        gtk_widget_translate_coordinates(child, box, 0, 0, &x, &y);
                        if (x < 0 || y < 0 || x + gtk_widget_get_allocated_width(child) > boxW ||
                            y + gtk_widget_get_allocated_height(child) > boxH)
                            w.cut.push_back("the text reaches outside the box");
                    }
                    g_list_free(children);
                    w.keys->Type(XK_Return);
                    return G_SOURCE_REMOVE;
                },
                &watch);
            ShowMessageBox(wxString::FromUTF8(text), "Orvix", wxOK | wxICON_INFORMATION);
            if (!watch.seen) g_source_remove(source);
            EXPECT_TRUE(watch.seen) << text;
            for (const std::string& c : watch.cut) ADD_FAILURE() << "box: " << c << ": " << text;
        }
    }
}

// A chooser of the toolkit while it is up: what it shows, then the keys
// `act` types into it.
struct ChooserWatch {
    test::XKeys* keys = nullptr;
    std::function<void(test::XKeys&)> act;
    std::string expectFile;  // waits (a while) for this file to be selected
    bool seen = false, done = false;
    std::string title, file;
    int ticks = 0, shown = 0;

    static gboolean Tick(gpointer data) {
        auto& w = *static_cast<ChooserWatch*>(data);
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
        gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        w.file = file ? file : "";
        g_free(file);
        // The folder is read in the background: its selection comes a little later.
        if (!w.expectFile.empty() && w.file != w.expectFile && w.shown < 400) return G_SOURCE_CONTINUE;
        w.act(*w.keys);
        w.done = true;
        return G_SOURCE_REMOVE;
    }
};

TEST_F(UserDialogs, ProgramTransferChooserHasItsTitleAndTheDialogKeepsTheFile) {
    UseLanguage(kLanguages[1]);
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("user_dialogs_program_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string file = (folder / "board_app.kpk").string();
    std::ofstream(file, std::ios::binary) << "\x15\x94\x8D program";
    CLinkFrame frame;

    // First opening: nothing chosen; Select File, the path typed, Enter.
    auto* first = new CProgramSendDlg(nullptr, frame);
    first->Show();
    Settle(first);
    EXPECT_TRUE(first->m_strFilePath.empty());
    EXPECT_FALSE(first->FindWindow(CProgramSendDlg::IDC_SEND)->IsEnabled());
    ChooserWatch pick;
    pick.keys = &keys;
    pick.act = [&](test::XKeys& k) {
        k.Type(XK_l, true);
        std::this_thread::sleep_for(200ms);
        k.TypeText(file);
        k.Type(XK_Return);
    };
    guint source = g_timeout_add(50, &ChooserWatch::Tick, &pick);
    ClickOn(first->FindWindow(CProgramSendDlg::IDC_SELECT_FILE));
    const bool chosen = test::PumpUntil([&] { return first->m_strFilePath == file; }, 60s);
    if (!pick.done) g_source_remove(source);
    ASSERT_TRUE(pick.seen) << "no file chooser";
    EXPECT_EQ(pick.title, LoadResString(62380));
    EXPECT_FALSE(pick.title.empty());
    ASSERT_TRUE(chosen) << first->m_strFilePath;
    EXPECT_TRUE(first->FindWindow(CProgramSendDlg::IDC_SEND)->IsEnabled());
    first->Destroy();
    test::PumpFor(200ms);

    // Opened again: the file is still chosen, and the chooser starts at it;
    // Escape leaves it chosen.
    auto* again = new CProgramSendDlg(nullptr, frame);
    again->Show();
    Settle(again);
    EXPECT_EQ(again->m_strFilePath, file);
    EXPECT_EQ(dynamic_cast<wxTextCtrl*>(again->FindWindow(CProgramSendDlg::IDC_FILE_PATH))->GetValue().utf8_string(),
              file);
    EXPECT_TRUE(again->FindWindow(CProgramSendDlg::IDC_SEND)->IsEnabled());
    ChooserWatch look;
    look.keys = &keys;
    look.act = [](test::XKeys& k) { k.Type(XK_Escape); };
    look.expectFile = file;
    source = g_timeout_add(50, &ChooserWatch::Tick, &look);
    ClickOn(again->FindWindow(CProgramSendDlg::IDC_SELECT_FILE));
    test::PumpUntil([&] { return look.done; }, 60s);
    test::PumpFor(500ms);
    if (!look.done) g_source_remove(source);
    ASSERT_TRUE(look.seen) << "no file chooser";
    EXPECT_EQ(look.title, LoadResString(62380));
    EXPECT_EQ(look.file, file);
    EXPECT_EQ(again->m_strFilePath, file);
    again->Destroy();
    test::PumpFor(200ms);
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// The lines of Program Transfer's log, each read whole in the log as it
// stands, with no scrolling sideways: a send of a file too short for a
// package (its path leads the line) and the dialog's longest failures. A
// line wider than the log wraps onto more rows, every row within the log's
// text width and every character of the line drawn once, in order; the
// newest line shows whole at the bottom of the log.
TEST_F(UserDialogs, ProgramTransferLogLinesReadWholeInEveryLanguage) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("user_dialogs_log_" + std::to_string(getpid())) /
                            "board programs of the second floor";
    fs::create_directories(folder);
    const std::string file = (folder / "short.kpk").string();
    std::ofstream(file, std::ios::binary) << "\x15\x94";
    const unsigned failures[] = {62389, 62388, 61785};
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.tag);
        UseLanguage(language);
        CLinkFrame frame;
        auto* dlg = new CProgramSendDlg(nullptr, frame);
        dlg->m_chooseFile = [&] { return file; };
        dlg->Show();
        Settle(dlg);
        CLogListBox* log = dlg->m_wndLog;
        ClickOn(dlg->FindWindow(CProgramSendDlg::IDC_SELECT_FILE));
        ASSERT_TRUE(test::PumpUntil([&] { return dlg->FindWindow(CProgramSendDlg::IDC_SEND)->IsEnabled(); }, 20s));
        ClickOn(dlg->FindWindow(CProgramSendDlg::IDC_SEND));
        ASSERT_TRUE(test::PumpUntil([&] { return log->LineCount() == 1; }, 20s));
        EXPECT_EQ(log->Line(0).text.rfind(file + " : ", 0), 0u) << log->Line(0).text;
        for (unsigned id : failures) log->AddLine(13, 1, LoadResString(id));
        const size_t count = log->LineCount();
        ASSERT_EQ(count, 4u);
        // The newest line in view, whole, once the log has drawn it.
        const auto newestShown = [&] {
            const wxRect last = log->GetItemRect(count - 1);
            return !last.IsEmpty() && last.y >= 0 && last.GetBottom() < log->GetClientSize().y;
        };
        EXPECT_TRUE(test::PumpUntil(newestShown, 20s)) << "the newest line is not whole in the log";

        // No sideways scroll bar: nothing lies beyond the log's width.
        GtkWidget* sideways = gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(log->GetHandle()));
        EXPECT_FALSE(sideways && gtk_widget_get_mapped(sideways)) << "a sideways scroll bar";
        int wrapped = 0;
        for (size_t n = 0; n < count; ++n) {
            SCOPED_TRACE("line " + std::to_string(n) + ": " + log->Line(n).text);
            const wxString text = log->LineText(n);
            const std::vector<LogPiece> pieces = log->LinePieces(n);
            ASSERT_FALSE(pieces.empty());
            wxString drawn, whole;
            for (const LogPiece& p : pieces) {
                const wxString piece = text.Mid(p.begin, p.end - p.begin);
                drawn += piece;
                // Measured in the log's own font, apart from its layout.
                if (piece.length() > 1) {
                    EXPECT_LE(p.x + log->GetTextExtent(piece).x, log->TextWidth()) << piece;
                }
            }
            for (const wxUniChar c : text)
                if (c != ' ') whole += c;
            drawn.Replace(" ", "");
            EXPECT_EQ(drawn, whole);
            const int rows = pieces.back().row + 1;
            wrapped += rows > 1;
            EXPECT_EQ(log->GetItemRect(n).height, rows * log->RowHeight());
        }
        EXPECT_GT(wrapped, 0) << "no line was wider than the log: the check proves nothing";
        SaveScreenPicture(dlg, std::string("program-log-") + language.tag);
        dlg->Destroy();
        test::PumpUntil([&] { return !wxTopLevelWindows.Find(dlg); }, 20s);
    }
    std::error_code ec;
    fs::remove_all(folder.parent_path(), ec);
}

// Alt and an access key with the cursor in a field that takes digits only
// (the field each dialog opens with, or the one a user types a number in):
// the key reaches its button, as it does from any other control, and the
// field takes no letter from it. In Turkish "&İptal" is reached by the key
// labelled I, small or capital, as by the dotted capital itself.
struct AccessKeyCase {
    const char* what;
    int language;  // into kLanguages
    int dialog;    // 0 Communication Method, 1 Special Size, 2 Change Password
    int field;
    KeySym key;
    bool shift;
    int button;
};
const AccessKeyCase kAccessKeyCases[] = {
    {"en reply time-out, OK", 1, 0, CCommSetupDlg::IDC_TIMEOUT, XK_o, false, wxID_OK},
    {"en status period, Cancel", 1, 0, CCommSetupDlg::IDC_PERIOD, XK_c, false, wxID_CANCEL},
    {"ko reply time-out, OK", 0, 0, CCommSetupDlg::IDC_TIMEOUT, XK_o, false, wxID_OK},
    {"ja reply time-out, Cancel", 2, 0, CCommSetupDlg::IDC_TIMEOUT, XK_c, false, wxID_CANCEL},
    {"tr reply time-out, Tamam", 3, 0, CCommSetupDlg::IDC_TIMEOUT, XK_t, false, wxID_OK},
    {"tr reply time-out, İptal by i", 3, 0, CCommSetupDlg::IDC_TIMEOUT, XK_i, false, wxID_CANCEL},
    {"tr reply time-out, İptal by I", 3, 0, CCommSetupDlg::IDC_TIMEOUT, XK_I, true, wxID_CANCEL},
    {"tr reply time-out, İptal by İ", 3, 0, CCommSetupDlg::IDC_TIMEOUT, XK_Iabovedot, false, wxID_CANCEL},
    {"tr reply time-out, İptal by ı", 3, 0, CCommSetupDlg::IDC_TIMEOUT, XK_idotless, false, wxID_CANCEL},
    {"tr status period, İptal by I", 3, 0, CCommSetupDlg::IDC_PERIOD, XK_I, true, wxID_CANCEL},
    {"ja status period, OK", 2, 0, CCommSetupDlg::IDC_PERIOD, XK_o, false, wxID_OK},
    {"en width, OK", 1, 1, CSpecialSizeDlg::IDC_WIDTH, XK_o, false, wxID_OK},
    {"tr width, Tamam", 3, 1, CSpecialSizeDlg::IDC_WIDTH, XK_t, false, wxID_OK},
    {"ko width, OK", 0, 1, CSpecialSizeDlg::IDC_WIDTH, XK_o, false, wxID_OK},
    {"ja width, OK", 2, 1, CSpecialSizeDlg::IDC_WIDTH, XK_o, false, wxID_OK},
    {"en new password, Cancel", 1, 2, IDC_NEW_PASSWORD, XK_c, false, wxID_CANCEL},
    {"en new password, OK", 1, 2, IDC_NEW_PASSWORD, XK_o, false, wxID_OK},
    {"tr new password, İptal by i", 3, 2, IDC_NEW_PASSWORD, XK_i, false, wxID_CANCEL},
    {"ja new password, OK", 2, 2, IDC_NEW_PASSWORD, XK_o, false, wxID_OK},
    {"tr new password, İptal by I", 3, 2, IDC_NEW_PASSWORD, XK_I, true, wxID_CANCEL},
};

TEST_F(UserDialogs, AccessKeysReachTheirButtonsFromDigitsOnlyFields) {
    // The program installs it as it starts.
    InstallAccessKeyFallback();
    CLinkFrame frame;
    for (const AccessKeyCase& c : kAccessKeyCases) {
        SCOPED_TRACE(c.what);
        UseLanguage(kLanguages[c.language]);
        wxDialog* dlg = nullptr;
        switch (c.dialog) {
        case 0: {
            auto* comm = new CCommSetupDlg(nullptr, c.language == 0 ? 1 : 0);
            comm->m_listPorts = [] { return std::vector<std::string>{}; };
            dlg = comm;
            break;
        }
        case 1: dlg = new CSpecialSizeDlg(nullptr, frame, c.language == 0); break;
        default: dlg = new CPasswordChangeDlg(nullptr); break;
        }
        int reached = 0;
        for (int id : {wxID_OK, wxID_CANCEL}) {
            if (wxWindow* b = dlg->FindWindow(id))
                b->Bind(wxEVT_BUTTON, [&reached, id](wxCommandEvent&) { reached = id; });
        }
        ASSERT_NE(dlg->FindWindow(c.button), nullptr);
        auto* field = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(c.field));
        ASSERT_NE(field, nullptr);
        dlg->Show();
        Settle(dlg);
        field->SetFocus();
        ASSERT_TRUE(test::PumpUntil([&] { return dlg->IsActive() && wxWindow::FindFocus() == field; }, 20s))
            << "the field never had the cursor";
        // Still a digits-only field: a letter is refused, a digit taken.
        keys.Type(XK_x);
        keys.Type(XK_7);
        ASSERT_TRUE(test::PumpUntil([&] { return field->GetValue().EndsWith("7"); }, 20s)) << field->GetValue();
        const wxString before = field->GetValue();
        EXPECT_EQ(before.Find('x'), wxNOT_FOUND) << before;
        keys.Type(c.key, false, c.shift, true);
        EXPECT_TRUE(test::PumpUntil([&] { return reached != 0; }, 20s)) << "Alt and the key reached no button";
        EXPECT_EQ(reached, c.button);
        EXPECT_EQ(field->GetValue(), before) << "the field took the key";
        dlg->Destroy();
        test::PumpFor(200ms);
    }
    RemoveAccessKeyFallback();
}

} // namespace
} // namespace orvix
