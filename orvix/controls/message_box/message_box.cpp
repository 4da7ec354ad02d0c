#include "message_box.h"

#include "orvix/controls/dialog_fit.h"
#include "orvix/controls/message_box/access_key_forms.h"

#include <gtk/gtk.h>
#include <vector>
#include <cstdio>
#include <wx/dcscreen.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

namespace orvix {
namespace {

MessageBoxLabels& Labels() {
    static MessageBoxLabels labels;
    return labels;
}

// The boxes being shown (a box may open over another), each with the
// width its title needs and the icon it shows (null: none).
struct PendingTitle {
    std::string title;
    int width;
    const char* icon;
};
std::vector<PendingTitle>& Pending() {
    static std::vector<PendingTitle> pending;
    return pending;
}

// The toolkit builds the box's window only inside ShowModal: its width is
// set when that window is realized, before its size is settled and it is
// mapped, so it opens at that width and centred.
gboolean OnRealize(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1) return TRUE;
    GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (!object || !GTK_IS_MESSAGE_DIALOG(object)) return TRUE;
    GtkWindow* window = GTK_WINDOW(object);
    const char* title = gtk_window_get_title(window);
    for (const PendingTitle& p : Pending()) {
        if (title && p.title == title) {
            int width = -1, height = -1;
            gtk_widget_get_size_request(GTK_WIDGET(window), &width, &height);
            if (width < p.width) gtk_widget_set_size_request(GTK_WIDGET(window), p.width, height);
            // A box is answered, not minimised or maximised: the window
            // manager offers it a move and a close only, like the dialogs.
            // (The window exists: the hook runs after the realize itself.)
            if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
                gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
                gdk_window_set_decorations(
                    gdk, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
            }
            // The toolkit's boxes no longer show the icon of their kind;
            // the box's own image slot still does.
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            if (p.icon && !gtk_message_dialog_get_image(GTK_MESSAGE_DIALOG(object))) {
                GtkWidget* image = gtk_image_new_from_icon_name(p.icon, GTK_ICON_SIZE_DIALOG);
                gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(object), image);
                gtk_widget_show(image);
            }
            G_GNUC_END_IGNORE_DEPRECATIONS
            ReachIAccessKeysIn(window);
            break;
        }
    }
    return TRUE;
}

class TitleWidthWatch {
public:
    TitleWidthWatch(const wxString& title, int width, const char* icon) {
        Pending().push_back({title.utf8_string(), width, icon});
        m_signal = g_signal_lookup("realize", GTK_TYPE_WIDGET);
        if (m_signal) m_hook = g_signal_add_emission_hook(m_signal, 0, OnRealize, nullptr, nullptr);
    }
    ~TitleWidthWatch() {
        if (m_hook) g_signal_remove_emission_hook(m_signal, m_hook);
        Pending().pop_back();
    }
    TitleWidthWatch(const TitleWidthWatch&) = delete;
    TitleWidthWatch& operator=(const TitleWidthWatch&) = delete;

private:
    guint m_signal = 0;
    gulong m_hook = 0;
};

// Keeps what the toolkit logs while it starts.
class CStartLog final : public wxLog {
protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
};

} // namespace

bool StartToolkitOrSayWhy(const std::function<bool()>& start, const std::function<std::string()>& message) {
    wxLog* previous = wxLog::SetActiveTarget(new CStartLog);
    const bool started = start();
    delete wxLog::SetActiveTarget(previous);
    if (!started && !gdk_display_get_default()) std::fputs(message().c_str(), stderr);
    return started;
}

namespace {
bool IsHangul(wxUniChar c) {
    const unsigned v = c.GetValue();
    return (v >= 0xAC00 && v <= 0xD7A3) || (v >= 0x1100 && v <= 0x11FF) || (v >= 0x3130 && v <= 0x318F);
}
} // namespace

wxString KeepKoreanWordsWhole(const wxString& text) {
    constexpr wchar_t kWordJoiner = 0x2060;
    wxString out;
    out.reserve(text.length());
    bool previousHangul = false;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const bool hangul = IsHangul(*it);
        if (hangul && previousHangul) out += wxUniChar(kWordJoiner);
        out += *it;
        previousHangul = hangul;
    }
    return out;
}

wxString MessageBoxText(const wxString& message) {
    wxString text = message;
    text.Trim(false).Trim(true);
    return KeepKoreanWordsWhole(text);
}

void SetMessageBoxLabels(const MessageBoxLabels& labels) { Labels() = labels; }

const char* MessageIconName(long style) {
    if (style & wxICON_NONE) return nullptr;
    if (style & wxICON_ERROR) return "dialog-error";
    if (style & wxICON_WARNING) return "dialog-warning";
    if (style & wxICON_QUESTION) return "dialog-question";
    if (style & wxICON_INFORMATION) return "dialog-information";
    return nullptr;
}

int MessageTitleWidth(const wxString& title) {
    if (title.empty()) return 0;
    // Title bars draw the interface face in bold, a little larger.
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.MakeBold();
    font.Scale(1.1f);
    wxScreenDC dc;
    dc.SetFont(font);
    return dc.GetTextExtent(title).x + kTitleBarExtra;
}

int ShowMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) {
    // As wxMessageBox: a box asks OK unless it asks yes or no.
    if (!(style & (wxOK | wxYES_NO))) style |= wxOK;
    wxMessageDialog dlg(parent, MessageBoxText(message), caption, style);
    const MessageBoxLabels& l = Labels();
    if (style & wxYES_NO) {
        if (style & wxCANCEL) {
            if (!l.yes.empty() && !l.no.empty() && !l.cancel.empty()) dlg.SetYesNoCancelLabels(l.yes, l.no, l.cancel);
        } else if (!l.yes.empty() && !l.no.empty()) {
            dlg.SetYesNoLabels(l.yes, l.no);
        }
    } else if (style & wxCANCEL) {
        if (!l.ok.empty() && !l.cancel.empty()) dlg.SetOKCancelLabels(l.ok, l.cancel);
    } else if (!l.ok.empty()) {
        dlg.SetOKLabel(l.ok);
    }
    // The window the box came over, and the control that had the keys:
    // a window manager that gives the focus to no window when a box goes
    // (openbox does) would leave the keys going nowhere until a click.
    wxWindow* focus = wxWindow::FindFocus();
    wxWindow* over = parent ? parent : focus;
    const wxWeakRef<wxWindow> opener(over ? wxGetTopLevelParent(over) : nullptr);
    const wxWeakRef<wxWindow> control(focus && opener && wxGetTopLevelParent(focus) == opener ? focus : nullptr);
    int answer = wxCANCEL;
    {
        TitleWidthWatch watch(caption, MessageTitleWidth(caption), MessageIconName(style));
        switch (dlg.ShowModal()) {
        case wxID_OK: answer = wxOK; break;
        case wxID_YES: answer = wxYES; break;
        case wxID_NO: answer = wxNO; break;
        default: answer = wxCANCEL; break;
        }
    }
    GiveFocusBack(opener, control);
    return answer;
}

void GiveFocusBack(wxWindow* opener, wxWindow* control) {
    if (!opener || opener->IsBeingDeleted() || !opener->IsShown() || !opener->IsEnabled()) return;
    opener->Raise();
    if (control && !control->IsBeingDeleted() && control->IsShownOnScreen() && control->IsEnabled())
        control->SetFocus();
}

} // namespace orvix
