// The interface in each of its four languages, as a user of that language
// meets it: the program starts in the language with a sample scenario
// open, and the main window, the effect dialog, Communication Method and
// Connect are walked text by text. No text draws as a box, a Japanese
// interface draws every text in its own face, the effect lists follow the
// language, and no Korean shows in a non-Korean interface. The toolkit's
// own windows too: message boxes name their buttons in the language and
// show their titles whole, and a file dialog's title, filter and (where
// the system has the language's locale) buttons and the size column read
// in the language.
// Each start runs in a child process of its own, as a real start does.
#include "orvix/app/main_frame.h"
#include "orvix/controls/message_box/message_box.h"
#include "orvix/app/orvix_app.h"
#include "orvix/app/tests/testing/pty_board.h"
#include "orvix/app/tests/testing/running_program.h"
#include "orvix/compiler/compile_strings.h"
#include "orvix/editor/editor_form.h"
#include "orvix/editor/item_dialogs.h"
#include "orvix/link/ui/comm_setup_dlg.h"
#include "orvix/link/ui/serial_connect_dlg.h"
#include "orvix/model/dialog_runner.h"
#include "orvix/model/globals.h"
#include "orvix/model/language_choice.h"
#include "orvix/model/menu_labels.h"
#include "orvix/render/ui/effect_lists.h"
#include "platform/font.h"
#include "platform/program_paths.h"
#include "platform/reasons.h"
#include "platform/resources.h"
#include "platform/testing/one_language.h"
#include "platform/ui_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/ctrlsub.h>
#include <wx/listctrl.h>
#include <wx/docview.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

struct Language {
    const char* code;        // screenshot suffix
    int value;               // the profile's language value
    const char* effectTitle;  // what Insert > Effect's window is called
    const char* normalLink;   // the first link kind of Communication Method
    const char* confirm;      // every confirming button
    const char* ok;           // the buttons of message boxes
    const char* yes;
    const char* no;
    const char* cancel;       // a file dialog's buttons where the locale is there
    const char* open;
    const char* fourteenBytes;  // a file dialog's size column for a file of 14 bytes
};
void PrintTo(const Language& l, std::ostream* os) { *os << l.code; }

// One text a window shows and the widget that draws it.
struct ShownText {
    GtkWidget* widget;
    std::string text;
    bool data;  // the scenario's own content (an item's text), not the interface's
    std::string where;
};

std::string Utf8(const wxString& s) { return s.utf8_string(); }

// Every text of a window and its children: titles, labels, list rows and
// columns, choices.
void CollectTexts(wxWindow* w, std::vector<ShownText>& out, const std::string& where) {
    auto* widget = static_cast<GtkWidget*>(w->GetHandle());
    auto add = [&](const wxString& s, bool data = false) {
        if (!s.empty() && widget) out.push_back({widget, Utf8(s), data, where + "/" + Utf8(w->GetName())});
    };
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(w)) add(top->GetTitle());
    if (dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxAnyButton*>(w) || dynamic_cast<wxCheckBox*>(w) ||
        dynamic_cast<wxRadioButton*>(w) || dynamic_cast<wxStaticBox*>(w))
        add(w->GetLabel());
    if (auto* list = dynamic_cast<wxListCtrl*>(w); list && list->InReportView()) {
        for (int c = 0; c < list->GetColumnCount(); ++c) {
            wxListItem column;
            column.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(c, column);
            add(column.GetText());
        }
        for (long r = 0; r < list->GetItemCount(); ++r)
            for (int c = 0; c < list->GetColumnCount(); ++c) add(list->GetItemText(r, c), c > 0);
    }
    if (auto* items = dynamic_cast<wxItemContainer*>(w))
        for (unsigned i = 0; i < items->GetCount(); ++i) add(items->GetString(i));
    for (wxWindow* child : w->GetChildren()) CollectTexts(child, out, where);
}

void CollectMenus(wxMenu* menu, GtkWidget* widget, std::vector<ShownText>& out) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        out.push_back({widget, Utf8(item->GetItemLabelText()), false, "menu"});
        if (item->GetSubMenu()) CollectMenus(item->GetSubMenu(), widget, out);
    }
}

bool HasHangul(const std::string& utf8) {
    const wxString s = wxString::FromUTF8(utf8);
    for (wxUniChar c : s)
        if (c.GetValue() >= 0xAC00 && c.GetValue() <= 0xD7A3) return true;
    return false;
}

// The glyphs the toolkit cannot draw with any installed face: what shows as
// a box.
int UnknownGlyphs(GtkWidget* widget, const std::string& text) {
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, text.c_str());
    const int unknown = pango_layout_get_unknown_glyphs_count(layout);
    g_object_unref(layout);
    return unknown;
}

// Saves what the screen shows in a window's rectangle as `name`.png in
// the folder ORVIX_SCREENSHOT_DIR names (nothing without it). ImageMagick
// reads the X server itself: the toolkit's screen DC gives a stale picture
// under Xvfb.
void Shot(wxWindow* w, const std::string& name) {
    const char* folder = std::getenv("ORVIX_SCREENSHOT_DIR");
    if (!folder || !*folder) return;
    w->Raise();
    // The pointer over the window gives it the keyboard focus on a display
    // without a window manager, so it is drawn as the active window.
    const wxRect at = w->GetScreenRect();
    wxExecute(wxString::Format("xdotool mousemove %d %d", at.x + at.width / 2, at.y + 2), wxEXEC_SYNC);
    for (int i = 0; i < 20; ++i) {
        w->Update();
        wxYield();
        wxMilliSleep(25);
    }
    const wxRect r = w->GetScreenRect();
    wxExecute(wxString::Format("import -window root -crop %dx%d+%d+%d +repage %s/%s.png", r.width, r.height, r.x,
                               r.y, folder, name),
              wxEXEC_SYNC);
}

// A window of the toolkit's own (a message box, a file dialog) as it was
// shown: its title, its buttons by response, its width and filters.
struct SeenDialog {
    bool seen = false;
    std::string title;
    std::map<int, std::string> buttons;  // GTK response -> label, mnemonic marks removed
    std::vector<std::string> unkeyed;     // the labels of buttons without an access key
    int width = 0;
    std::vector<std::string> filters;
    std::string text;  // a message box's text
    std::vector<std::string> row;  // a file dialog's row of the file waited for: what each column shows
};

void CollectTreeViews(GtkWidget* w, std::vector<GtkTreeView*>& out) {
    if (GTK_IS_TREE_VIEW(w)) out.push_back(GTK_TREE_VIEW(w));
    if (GTK_IS_CONTAINER(w))
        gtk_container_forall(
            GTK_CONTAINER(w),
            [](GtkWidget* child, gpointer list) {
                CollectTreeViews(child, *static_cast<std::vector<GtkTreeView*>*>(list));
            },
            &out);
}

// The texts a dialog's lists draw in the row that shows `name`, column by
// column, as the columns' renderers are given them; empty while no row
// shows it (the folder is still being read).
std::vector<std::string> RowShowing(GtkWidget* dialog, const std::string& name) {
    std::vector<GtkTreeView*> views;
    CollectTreeViews(dialog, views);
    for (GtkTreeView* view : views) {
        GtkTreeModel* model = gtk_tree_view_get_model(view);
        if (!model) continue;
        GList* columns = gtk_tree_view_get_columns(view);
        GtkTreeIter iter;
        for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
             more = gtk_tree_model_iter_next(model, &iter)) {
            std::vector<std::string> texts;
            for (GList* c = columns; c; c = c->next) {
                auto* column = GTK_TREE_VIEW_COLUMN(c->data);
                gtk_tree_view_column_cell_set_cell_data(column, model, &iter, FALSE, FALSE);
                GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
                for (GList* r = cells; r; r = r->next) {
                    if (!GTK_IS_CELL_RENDERER_TEXT(r->data)) continue;
                    gchar* text = nullptr;
                    g_object_get(r->data, "text", &text, nullptr);
                    if (text && *text) texts.push_back(text);
                    g_free(text);
                }
                g_list_free(cells);
            }
            if (std::find(texts.begin(), texts.end(), name) != texts.end()) {
                g_list_free(columns);
                return texts;
            }
        }
        g_list_free(columns);
    }
    return {};
}

// A button's label as it reads: "취소(_C)" and "_Cancel" read "취소" and
// "Cancel".
std::string GtkLabel(const char* label) {
    std::string in = label ? label : "";
    if (in.size() >= 4 && in.compare(in.size() - 4, 2, "(_") == 0 && in.back() == ')') in.resize(in.size() - 4);
    std::string out;
    for (char c : in)
        if (c != '_') out += c;
    return out;
}

// A button's label with its access key mark ("확인(_O)", "_OK"): a stock
// button's is the stock item's.
std::string RawButtonLabel(GtkButton* b) {
    const char* label = gtk_button_get_label(b);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkStockItem item;
    if (label && gtk_button_get_use_stock(b) && gtk_stock_lookup(label, &item)) return item.label;
    G_GNUC_END_IGNORE_DEPRECATIONS
    return label ? label : "";
}

// What a button shows.
std::string ButtonText(GtkButton* b) { return GtkLabel(RawButtonLabel(b).c_str()); }

// Whether Alt and a letter reach the button: its label marks a key ("__"
// is a drawn underscore) and the mark is read as one.
bool HasAccessKey(GtkButton* b) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (!gtk_button_get_use_underline(b) && !gtk_button_get_use_stock(b)) return false;
    G_GNUC_END_IGNORE_DEPRECATIONS
    const std::string label = RawButtonLabel(b);
    for (size_t i = 0; i + 1 < label.size(); ++i) {
        if (label[i] != '_') continue;
        if (label[i + 1] != '_') return true;
        ++i;
    }
    return false;
}

// A dialog's confirming and cancelling buttons: each has its access key,
// the one the toolkit would draw from its stock and the program's own
// alike, so that no dialog mixes a keyed "OK(O)" with a bare "キャンセル".
void ExpectKeyedButtons(wxWindow* dlg, const char* code, const std::string& where) {
    for (int id : {int(wxID_OK), int(wxID_CANCEL)}) {
        wxWindow* w = wxWindow::FindWindowById(id, dlg);
        if (!w) continue;
        auto* b = GTK_BUTTON(w->GetHandle());
        EXPECT_TRUE(HasAccessKey(b)) << code << " " << where << ": \"" << RawButtonLabel(b) << "\" has no access key";
    }
}

// Waits in the toolkit's own loop (the modal dialog runs it) for a shown
// dialog of `type`, records it, saves a screenshot as `shot`, and closes
// it with Cancel, No or OK, whichever it has first; with `every`, each
// dialog of the type that shows while it lives, one after the other.
class DialogWatch {
public:
    DialogWatch(GType type, std::string shot, bool every = false)
        : m_type(type), m_shot(std::move(shot)), m_every(every) {
        m_source = g_timeout_add(50, &DialogWatch::Tick, this);
    }
    ~DialogWatch() {
        if (m_source) g_source_remove(m_source);
    }
    const SeenDialog& Seen() const { return m_seen; }
    // With `every`: the dialogs closed so far, in order.
    const std::vector<SeenDialog>& All() const { return m_all; }
    // A file dialog is recorded once its list shows the file `name`.
    void WaitForRow(std::string name) { m_rowName = std::move(name); }

private:
    static gboolean Tick(gpointer self) { return static_cast<DialogWatch*>(self)->Step(); }

    gboolean Step() {
        // A minute at most: a dialog that never shows fails the test; any
        // other dialog then open is cancelled, so the run goes on.
        if (++m_ticks > 1200) {
            GList* open = gtk_window_list_toplevels();
            for (GList* w = open; w; w = w->next)
                if (GTK_IS_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
                    gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
            g_list_free(open);
            m_source = 0;
            return G_SOURCE_REMOVE;
        }
        GtkWidget* found = nullptr;
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next)
            if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, m_type) && gtk_widget_get_mapped(GTK_WIDGET(w->data)) &&
                !m_closed.count(w->data))
                found = GTK_WIDGET(w->data);
        g_list_free(windows);
        // A few rounds after it maps, so it is drawn for the screenshot.
        if (!found || ++m_shownTicks < 6) return G_SOURCE_CONTINUE;
        if (!m_rowName.empty() && GTK_IS_FILE_CHOOSER(found)) {
            m_seen.row = RowShowing(found, m_rowName);
            if (m_seen.row.empty()) return G_SOURCE_CONTINUE;
        }
        GtkDialog* dialog = GTK_DIALOG(found);
        m_seen.seen = true;
        m_seen.title = gtk_window_get_title(GTK_WINDOW(found)) ? gtk_window_get_title(GTK_WINDOW(found)) : "";
        m_seen.width = gtk_widget_get_allocated_width(found);
        for (int response : {GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL, GTK_RESPONSE_YES, GTK_RESPONSE_NO,
                             GTK_RESPONSE_ACCEPT})
            if (GtkWidget* b = gtk_dialog_get_widget_for_response(dialog, response); b && GTK_IS_BUTTON(b)) {
                m_seen.buttons[response] = ButtonText(GTK_BUTTON(b));
                if (!HasAccessKey(GTK_BUTTON(b))) m_seen.unkeyed.push_back(RawButtonLabel(GTK_BUTTON(b)));
            }
        if (GTK_IS_MESSAGE_DIALOG(found)) {
            gchar* text = nullptr;
            g_object_get(found, "text", &text, nullptr);
            m_seen.text = text ? text : "";
            // As a person reads it: the word joiners that keep Korean words whole
            // are not drawn.
            for (size_t at; (at = m_seen.text.find("\u2060")) != std::string::npos;) m_seen.text.erase(at, 3);
            g_free(text);
        }
        if (GTK_IS_FILE_CHOOSER(found)) {
            GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(found));
            for (GSList* f = filters; f; f = f->next) {
                const char* name = gtk_file_filter_get_name(GTK_FILE_FILTER(f->data));
                m_seen.filters.push_back(name ? name : "");
            }
            g_slist_free(filters);
        }
        if (const char* folder = std::getenv("ORVIX_SCREENSHOT_DIR"); folder && *folder) {
            GdkRectangle r{};
            gdk_window_get_frame_extents(gtk_widget_get_window(found), &r);
            const std::string cmd = "import -window root -crop " + std::to_string(r.width) + "x" +
                                    std::to_string(r.height) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y) +
                                    " +repage '" + folder + "/" + m_shot +
                                    (m_every ? "-" + std::to_string(m_all.size() + 1) : std::string()) + ".png'";
            EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        }
        int answer = GTK_RESPONSE_OK;
        if (m_seen.buttons.count(GTK_RESPONSE_CANCEL)) answer = GTK_RESPONSE_CANCEL;
        else if (m_seen.buttons.count(GTK_RESPONSE_NO)) answer = GTK_RESPONSE_NO;
        gtk_dialog_response(dialog, answer);
        if (m_every) {
            // The next one, however long the command takes to show it.
            m_closed.insert(found);
            m_all.push_back(m_seen);
            m_seen = {};
            m_shownTicks = 0;
            m_ticks = 0;
            return G_SOURCE_CONTINUE;
        }
        m_source = 0;
        return G_SOURCE_REMOVE;
    }

    GType m_type;
    std::string m_shot;
    guint m_source = 0;
    int m_ticks = 0;
    int m_shownTicks = 0;
    SeenDialog m_seen;
    bool m_every = false;
    std::vector<SeenDialog> m_all;
    std::set<gpointer> m_closed;  // answered, perhaps still on the screen
    std::string m_rowName;
};

void Pump() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
}

// The checks every window of a language passes.
void CheckTexts(const Language& lang, const std::vector<ShownText>& texts) {
    const bool japanese = lang.value == LANGUAGE_JAPANESE;
    ASSERT_FALSE(texts.empty());
    for (const ShownText& t : texts) {
        EXPECT_EQ(UnknownGlyphs(t.widget, t.text), 0) << lang.code << " " << t.where << ": \"" << t.text << "\"";
        if (japanese && !t.data) {
            std::u32string missing;
            ASSERT_TRUE(FindMissingGlyphs(kJapaneseInterfaceFamily, t.text, missing));
            EXPECT_TRUE(missing.empty()) << t.where << ": \"" << t.text << "\"";
        }
        if (lang.value != LANGUAGE_KOREAN && !t.data)
            EXPECT_FALSE(HasHangul(t.text)) << lang.code << " " << t.where << ": \"" << t.text << "\"";
    }
}

// Starts the program in `lang`, with a home and a profile of its own below
// `root`; its main window, or null.
CMainFrame* StartInLanguage(const Language& lang, const fs::path& root) {
    const fs::path config = root / lang.code / "config";
    fs::create_directories(config / "Local AppWizard-Generated Applications");
    std::ofstream(config / "Local AppWizard-Generated Applications" / "Orvix.profile")
        << "ORVIX-PROFILE 1\n[Language]\nlanguage=i:" << lang.value
        // The folder pane opens on the system's pictures, never a user's home.
        << "\n[GLOBAL]\nIMAGEDIR=s:/usr/share/pixmaps/\n#end\n";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / lang.code / "data").c_str(), 1);
    ::setenv("LANG", "C.UTF-8", 1);
    fs::create_directories(root / lang.code / "home");
    ::setenv("HOME", (root / lang.code / "home").c_str(), 1);
    SetAssetFolder(std::string(ORVIX_BINARY_DIR) + "/bin/");

    static int argc = 1;
    static char arg0[] = "orvix";
    static char* argv[] = {arg0, nullptr};
    wxApp::SetInstance(new COrvixApp);
    if (!wxEntryStart(argc, argv)) return nullptr;
    if (!wxTheApp->CallOnInit()) return nullptr;
    return dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow());
}

// Closes the main window and ends the toolkit.
void EndProgram(CMainFrame* frame) {
    frame->Close(true);
    Pump();
    wxTheApp->OnExit();
    wxEntryCleanup();
}

int RunLanguage(const Language& lang, const fs::path& root) {
    CMainFrame* frame = StartInLanguage(lang, root);
    if (!frame) return 2;
    COrvixApp& app = wxGetApp();
    EXPECT_EQ(app.m_nLanguage, lang.value);
    const std::string sample = std::string(ORVIX_BINARY_DIR) + "/bin/Sample/Getting started/Every item type.orx";
    EXPECT_NE(wxDocManager::GetDocumentManager()->CreateDocument(wxString::FromUTF8(sample), wxDOC_SILENT), nullptr);
    frame->SetSize(1200, 860);
    Pump();

    // The interface face: Japanese draws in its own; the others keep the
    // desktop's.
    const std::string face = Utf8(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName());
    if (lang.value == LANGUAGE_JAPANESE)
        EXPECT_EQ(face, kJapaneseInterfaceFamily);
    else
        EXPECT_NE(face, kJapaneseInterfaceFamily);

    // The effect lists name the effects by the language rule, in the face
    // of the window.
    CEditorForm* form = frame->m_wndEditor;
    EXPECT_EQ(Utf8(form->m_wndEffectGroups->GetItemText(0)), lang.value == LANGUAGE_KOREAN ? " 1. 이동" : " 1. Move");
    EXPECT_EQ(Utf8(form->m_wndEffects->GetEffectNameByNumber(9999)),
              lang.value == LANGUAGE_KOREAN ? "효과없음" : "No Action");
    EXPECT_EQ(form->m_wndEffectGroups->GetFont().GetFaceName(), form->m_wndItemList->GetFont().GetFaceName());
    EXPECT_GT(form->m_wndItemList->GetItemCount(), 10);
    // The sample's rows are File > Open's: its D-DAY leaves out the final
    // full stop.
    if (auto* rows = dynamic_cast<wxListCtrl*>(form->m_wndItemList)) {
        int ddays = 0, builtIns = 0;
        for (long r = 0; r < rows->GetItemCount(); ++r) {
            // The built-in picture's package ships with the program.
            const std::string d = Utf8(rows->GetItemText(r, 1));
            EXPECT_EQ(d.find("Embed File Not Found"), std::string::npos) << lang.code << " row " << r;
            builtIns += d == "Orvix signs.kep - Type:1, Code:0";
        }
        EXPECT_EQ(builtIns, 1) << lang.code;
        for (long r = 0; r < rows->GetItemCount(); ++r)
            if (Utf8(rows->GetItemText(r, 0)).find("D-DAY") != std::string::npos) {
                ++ddays;
                const std::string d = Utf8(rows->GetItemText(r, 1));
                EXPECT_TRUE(!d.empty() && d.back() != '.') << lang.code << ": \"" << d << "\"";
            }
        EXPECT_GT(ddays, 0);
    }

    std::vector<ShownText> texts;
    CollectTexts(frame, texts, "main");
    if (wxMenuBar* bar = frame->GetMenuBar()) {
        auto* widget = static_cast<GtkWidget*>(frame->GetHandle());
        for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
            texts.push_back({widget, Utf8(bar->GetMenuLabelText(m)), false, "menu bar"});
            CollectMenus(bar->GetMenu(m), widget, texts);
        }
    }
    // The language menu names every language in its own script.
    std::erase_if(texts, [](const ShownText& t) { return t.where == "menu" && t.text.find("한국어") == 0; });
    CheckTexts(lang, texts);
    Shot(frame, std::string("main-sample-") + lang.code);

    {
        auto* effect = new CEffectEditDlg(frame);
        effect->Load(DialogValues{});
        effect->Show();
        Pump();
        texts.clear();
        CollectTexts(effect, texts, "effect");
        CheckTexts(lang, texts);
        EXPECT_EQ(Utf8(effect->m_groups->GetItemText(1)), lang.value == LANGUAGE_KOREAN ? " 2. 보이기" : " 2. Scroll");
        EXPECT_EQ(Utf8(effect->GetTitle()), lang.effectTitle);
        EXPECT_EQ(ButtonText(GTK_BUTTON(wxWindow::FindWindowById(wxID_OK, effect)->GetHandle())), lang.confirm);
        ExpectKeyedButtons(effect, lang.code, "effect");
        Shot(effect, std::string("effect-dialog-") + lang.code);
        effect->Destroy();
    }
    {
        auto* comm = new CCommSetupDlg(frame, app.m_nLanguage);
        comm->Show();
        Pump();
        texts.clear();
        CollectTexts(comm, texts, "comm");
        CheckTexts(lang, texts);
        auto* kinds = dynamic_cast<wxItemContainer*>(wxWindow::FindWindowById(CCommSetupDlg::IDC_LINK_KIND, comm));
        EXPECT_NE(kinds, nullptr);
        if (kinds) {
            EXPECT_EQ(kinds->GetCount(), 6u);
            EXPECT_EQ(Utf8(kinds->GetString(0)), lang.normalLink);
        }
        EXPECT_EQ(ButtonText(GTK_BUTTON(wxWindow::FindWindowById(wxID_OK, comm)->GetHandle())), lang.confirm);
        ExpectKeyedButtons(comm, lang.code, "comm");
        Shot(comm, std::string("comm-method-") + lang.code);
        comm->Destroy();
    }
    {
        auto* connect = new CSerialConnectDlg(frame, frame->m_link, nullptr);
        connect->Show();
        Pump();
        texts.clear();
        CollectTexts(connect, texts, "connect");
        CheckTexts(lang, texts);
        ExpectKeyedButtons(connect, lang.code, "connect");
        connect->Destroy();
    }
    Pump();

    // The toolkit's own windows. Message boxes: a result with its title
    // (the title bar shows it whole) and a question.
    const bool hasLocale = [&] {
        static const char* const names[] = {"en_US.UTF-8", "ko_KR.UTF-8", "tr_TR.UTF-8", "ja_JP.UTF-8"};
        locale_t probe = newlocale(LC_MESSAGES_MASK, names[lang.value], static_cast<locale_t>(nullptr));
        if (probe) freelocale(probe);
        return probe != nullptr;
    }();
    {
        const std::string caption = LoadResString(61500);  // "Transmission result"
        DialogWatch watch(GTK_TYPE_MESSAGE_DIALOG, std::string("message-box-") + lang.code);
        Ui().ShowMessage(LoadResString(61448), caption, MsgIcon::Information);
        const SeenDialog& box = watch.Seen();
        EXPECT_TRUE(box.seen);
        EXPECT_EQ(box.title, caption);
        EXPECT_GE(box.width, MessageTitleWidth(wxString::FromUTF8(caption))) << lang.code << ": title cut";
        EXPECT_EQ(box.buttons, (std::map<int, std::string>{{GTK_RESPONSE_OK, lang.ok}})) << lang.code;
        EXPECT_TRUE(box.unkeyed.empty()) << lang.code << ": " << ::testing::PrintToString(box.unkeyed);
    }
    {
        DialogWatch watch(GTK_TYPE_MESSAGE_DIALOG, std::string("message-question-") + lang.code);
        EXPECT_FALSE(Ui().AskYesNo(LoadResString(61863), LoadResString(61498)));  // Initialize asks
        const SeenDialog& box = watch.Seen();
        EXPECT_TRUE(box.seen);
        EXPECT_GE(box.width, MessageTitleWidth(wxString::FromUTF8(box.title))) << lang.code << ": title cut";
        EXPECT_EQ(box.buttons, (std::map<int, std::string>{{GTK_RESPONSE_YES, lang.yes}, {GTK_RESPONSE_NO, lang.no}}))
            << lang.code;
        EXPECT_TRUE(box.unkeyed.empty()) << lang.code << ": " << ::testing::PrintToString(box.unkeyed);
    }
    // Insert > Object > Rich Text: the file dialog's title and filter, and
    // its buttons where the system has the language's locale.
    {
        // It opens in the working folder: the private home, with one file.
        const fs::path home = root / lang.code / "home";
        std::ofstream(home / "notice.rtf") << "{\\rtf1 Notice}";
        fs::current_path(home);
        DialogWatch watch(GTK_TYPE_FILE_CHOOSER_DIALOG, std::string("file-dialog-rtf-") + lang.code);
        watch.WaitForRow("notice.rtf");
        EXPECT_FALSE(form->OnInsertCommand(ID_INSERT_RTF));
        const SeenDialog& dlg = watch.Seen();
        EXPECT_TRUE(dlg.seen);
        std::vector<ShownText> shown;
        auto* widget = static_cast<GtkWidget*>(frame->GetHandle());
        shown.push_back({widget, dlg.title, false, "file dialog title"});
        for (const std::string& f : dlg.filters) shown.push_back({widget, f, false, "file dialog filter"});
        CheckTexts(lang, shown);
        EXPECT_FALSE(dlg.title.empty());
        EXPECT_EQ(dlg.filters.size(), 1u);
        for (const std::string& f : dlg.filters) EXPECT_NE(f.find("(*.rtf)"), std::string::npos) << f;
        if (hasLocale)
            EXPECT_EQ(dlg.buttons, (std::map<int, std::string>{{GTK_RESPONSE_CANCEL, lang.cancel},
                                                               {GTK_RESPONSE_ACCEPT, lang.open}}))
                << lang.code;
        // The file's row: its size in the language too, whatever the
        // system's catalogue lacks.
        EXPECT_FALSE(dlg.row.empty()) << lang.code << ": the file's row never showed";
        EXPECT_TRUE(dlg.unkeyed.empty()) << lang.code << ": " << ::testing::PrintToString(dlg.unkeyed);
        if (hasLocale) {
            EXPECT_NE(std::find(dlg.row.begin(), dlg.row.end(), lang.fourteenBytes), dlg.row.end())
                << lang.code << ": " << ::testing::PrintToString(dlg.row);
        }
    }
    // File > Open: the framework's dialog with the program's title.
    {
        wxDocManager* docs = wxDocManager::GetDocumentManager();
        std::vector<wxDocTemplate*> templates;
        for (wxObject* t : docs->GetTemplates()) templates.push_back(static_cast<wxDocTemplate*>(t));
        DialogWatch watch(GTK_TYPE_FILE_CHOOSER_DIALOG, std::string("file-open-") + lang.code);
        wxString path;
        EXPECT_EQ(docs->SelectDocumentPath(templates.data(), int(templates.size()), path, 0), nullptr);
        const SeenDialog& dlg = watch.Seen();
        EXPECT_TRUE(dlg.seen);
        EXPECT_EQ(dlg.title, LoadResString(62149)) << lang.code;
        std::vector<ShownText> shown;
        auto* widget = static_cast<GtkWidget*>(frame->GetHandle());
        shown.push_back({widget, dlg.title, false, "open dialog title"});
        for (const std::string& f : dlg.filters) shown.push_back({widget, f, false, "open dialog filter"});
        CheckTexts(lang, shown);
        EXPECT_EQ(dlg.filters.size(), 1u);
    }
    // Numbers are still read and written the C way.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    Pump();

    EndProgram(frame);
    return ::testing::Test::HasFailure() ? 1 : 0;
}

// The entries of one menu without an access key, and those that share one
// with an entry before them (the key of "&Saat" and "&Senaryo" is one: S),
// the letters compared as the keyboard gives them, regardless of case.
void ExpectOwnAccessKeys(const std::vector<std::string>& labels, const std::string& where, const Language& lang) {
    std::map<gunichar, std::string> taken;
    for (const std::string& label : labels) {
        const std::optional<char32_t> key = MenuMnemonic(label);
        if (!key) {
            ADD_FAILURE() << lang.code << " " << where << ": \"" << label << "\" has no access key";
            continue;
        }
        const gunichar folded = g_unichar_tolower(static_cast<gunichar>(*key));
        const auto [at, fresh] = taken.emplace(folded, label);
        if (!fresh) ADD_FAILURE() << lang.code << " " << where << ": \"" << at->second << "\" and \"" << label
                                  << "\" share their access key";
    }
}

// Every menu below `menu`, itself included; `menus` counts them.
void WalkMenu(wxMenu* menu, const std::string& where, const Language& lang, int& menus) {
    std::vector<std::string> labels;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        labels.push_back(Utf8(item->GetItemLabel()));
        if (wxMenu* sub = item->GetSubMenu())
            WalkMenu(sub, where + " > " + Utf8(item->GetItemLabelText()), lang, menus);
    }
    ExpectOwnAccessKeys(labels, where, lang);
    ++menus;
}

int RunMenuKeys(const Language& lang, const fs::path& root) {
    CMainFrame* frame = StartInLanguage(lang, root);
    if (!frame) return 2;
    // Two recent files, one whose name holds the key sign itself.
    wxDocManager* docs = wxDocManager::GetDocumentManager();
    docs->AddFileToHistory(wxString::FromUTF8((root / "R&D.orx").string()));
    docs->AddFileToHistory(wxString::FromUTF8((root / "shop.orx").string()));
    frame->RefreshRecentFiles();
    Pump();
    wxMenuBar* bar = frame->GetMenuBar();
    EXPECT_NE(bar, nullptr);
    int menus = 0;
    if (bar) {
        std::vector<std::string> titles;
        for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
            titles.push_back(Utf8(bar->GetMenuLabel(m)));
            WalkMenu(bar->GetMenu(m), Utf8(bar->GetMenuLabelText(m)), lang, menus);
        }
        ExpectOwnAccessKeys(titles, "menu bar", lang);
    }
    // File, its samples and their folders, Edit, View, Insert with Object,
    // Schedule and Event, Settings with Language, Board with Transmit, Help.
    EXPECT_GE(menus, 14) << lang.code;
    // The item list's own menu: Cut, Copy and Paste.
    ExpectOwnAccessKeys({LoadMenuText(57635), LoadMenuText(57634), LoadMenuText(57637)}, "item list", lang);
    EndProgram(frame);
    return ::testing::Test::HasFailure() ? 1 : 0;
}

test::LineLanguage LineLanguageOf(const Language& lang) {
    switch (lang.value) {
    case LANGUAGE_KOREAN: return test::LineLanguage::Korean;
    case LANGUAGE_JAPANESE: return test::LineLanguage::Japanese;
    case LANGUAGE_TURKISH: return test::LineLanguage::Turkish;
    default: return test::LineLanguage::English;
    }
}

// Transmit > Scenario of a scenario whose picture is gone, against a board
// that takes one container: the compile's failure box reads whole in the
// language, the item, the reason and the system's reason alike; only the
// path stays as it is.
int RunCompileFailure(const Language& lang, const fs::path& root) {
    CMainFrame* frame = StartInLanguage(lang, root);
    if (!frame) return 2;
    Pump();
    const std::string picture = (root / lang.code / "gone" / "nope.bmp").string();
    ScenarioItem item;
    item.type = ITEM_IMAGE;
    item.subCount = 1;
    ImageFileEntry entry;
    entry.attribute = 1;
    entry.path = picture;
    entry.name = "nope.bmp";
    item.images.push_back(entry);
    g_scenarioItems.assign(1, item);
    boardsim::Config config;
    config.capabilities = 0x01;  // one container: a picture that fails fails the compile
    config.norFlash = 0;
    config.imageFormat = 2;
    test::PtyBoard board(23, config);
    frame->m_link.m_protocol.m_nLinkKind = LINK_SERIAL;
    EXPECT_TRUE(frame->m_link.OpenLink(23, 115200));
    std::vector<SeenDialog> boxes;
    {
        DialogWatch watch(GTK_TYPE_MESSAGE_DIALOG, std::string("compile-failure-") + lang.code, true);
        test::Menu(*frame, ID_TRANSMIT_SCENARIO);
        boxes = watch.All();
    }
    // The compile's box alone, which says why: no second box of the
    // transmission's own (61480) after it.
    EXPECT_EQ(boxes.size(), 1u) << lang.code;
    const SeenDialog box = boxes.empty() ? SeenDialog{} : boxes[0];
    for (const SeenDialog& other : boxes) EXPECT_NE(other.text, LoadResString(IDS_FILE_CREATE_FAILED));
    EXPECT_TRUE(box.seen);
    // 61740, then the item, its file and why.
    EXPECT_EQ(box.text.rfind(LoadResString(IDS_COMPILE_FAILED) + "\n", 0), 0u) << box.text;
    EXPECT_NE(box.text.find(ReasonText(Reason::ItemNumber, {1}) + ": " + picture + ": " +
                            ReasonText(Reason::FileCannotOpen) + ": "),
              std::string::npos)
        << box.text;
    // Every line in the language alone: the words of English are those of
    // the reasons and of the box's first line.
    const test::ModuleTexts modules(std::string(ORVIX_BINARY_DIR) + "/bin/Lang/");
    std::vector<std::string> english = {modules.Text(test::LineLanguage::English, IDS_COMPILE_FAILED)};
    for (const ReasonEntry& e : ReasonTable()) english.push_back(e.english);
    const std::set<std::string> vocabulary = test::EnglishVocabulary(english);
    for (size_t at = 0; at < box.text.size();) {
        const size_t nl = std::min(box.text.find('\n', at), box.text.size());
        const std::string line = box.text.substr(at, nl - at);
        at = nl + 1;
        const std::vector<std::string> foreign = test::ForeignWords(line, LineLanguageOf(lang), vocabulary);
        EXPECT_TRUE(foreign.empty()) << lang.code << ": \"" << line << "\" has \"" << foreign.front() << "\"";
    }
    frame->OnDisconnect();
    board.Stop();
    g_scenarioItems.clear();
    EndProgram(frame);
    return ::testing::Test::HasFailure() ? 1 : 0;
}

class InterfaceLanguage : public ::testing::TestWithParam<Language> {};

TEST_P(InterfaceLanguage, EveryTextOfTheMainWindowAndThreeDialogsReadsInTheLanguage) {
    const fs::path root = fs::temp_directory_path() / ("orvix_language_" + std::to_string(::getpid()));
    EXPECT_EQ(test::ExitOfChild([&] { return RunLanguage(GetParam(), root); }), 0);
    fs::remove_all(root);
}

TEST_P(InterfaceLanguage, ACompileFailureReadsWholeInTheLanguage) {
    const fs::path root = fs::temp_directory_path() / ("orvix_compile_failure_" + std::to_string(::getpid()));
    EXPECT_EQ(test::ExitOfChild([&] { return RunCompileFailure(GetParam(), root); }), 0);
    fs::remove_all(root);
}

// Every menu and submenu of the main window, and the item list's, in each
// language: each entry has an access key, and one of its own, so that Alt
// and the letters reach every entry, the sample scenarios and the recent
// files included.
TEST_P(InterfaceLanguage, EveryMenuGivesEachEntryItsOwnAccessKey) {
    const fs::path root = fs::temp_directory_path() / ("orvix_menu_keys_" + std::to_string(::getpid()));
    EXPECT_EQ(test::ExitOfChild([&] { return RunMenuKeys(GetParam(), root); }), 0);
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(FourLanguages, InterfaceLanguage,
                         ::testing::Values(Language{"ko", LANGUAGE_KOREAN, "효과 수정", "일반", "적용", "확인", "예",
                                                    "아니요", "취소", "열기", "14 바이트"},
                                           Language{"en", LANGUAGE_ENGLISH, "Effect", "Normal", "OK", "OK", "Yes", "No",
                                                    "Cancel", "Open", "14 bytes"},
                                           Language{"ja", LANGUAGE_JAPANESE, "効果", "標準", "OK", "OK", "はい",
                                                    "いいえ", "キャンセル", "開く", "14 バイト"},
                                           Language{"tr", LANGUAGE_TURKISH, "Efekt", "Normal", "Tamam", "Tamam", "Evet",
                                                    "Hayır", "İptal", "Aç", "14 bayt"}),
                         [](const auto& info) { return std::string(info.param.code); });

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
