#include "message_text.h"

#include "orvix/controls/dialog_fit.h"
#include "orvix/controls/message_box/message_box.h"

#include <algorithm>
#include <gtk/gtk.h>
#include <wx/dialog.h>

namespace orvix {

namespace {
// The toolkit's label of the window (inside the frame a border puts
// around it).
GtkLabel* LabelOf(const wxWindow* w) {
    GtkWidget* widget = static_cast<GtkWidget*>(w->GetHandle());
    while (widget && !GTK_IS_LABEL(widget) && GTK_IS_BIN(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
    return widget && GTK_IS_LABEL(widget) ? GTK_LABEL(widget) : nullptr;
}
} // namespace

CMessageText::CMessageText(wxWindow* parent, int id, const wxSize& size, long style)
    : wxStaticText(parent, id, wxEmptyString, wxDefaultPosition, size, style | wxST_NO_AUTORESIZE),
      m_nLeastHeight(std::max(size.y, 0)) {
    if (GtkLabel* label = LabelOf(this)) {
        gtk_label_set_line_wrap(label, TRUE);
        // A word, a path or a run of kanji wider than the area breaks
        // between its characters instead of running past the edge.
        gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
    }
    SetMinSize(wxSize(size.x, m_nLeastHeight));
}

int CMessageText::WrapWidth() const { return std::max({GetSize().x, GetMinSize().x, 1}); }

int CMessageText::HeightForWidth(int width) const {
    GtkLabel* label = LabelOf(this);
    if (!label) {
        // Lines as they are, in this window's font.
        int w = 0, h = 0;
        GetTextExtent(GetLabelText(), &w, &h);
        return h;
    }
    GtkWidget* widget = GTK_WIDGET(label);
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    GtkBorder padding{}, border{};
    gtk_style_context_get_padding(style, gtk_style_context_get_state(style), &padding);
    gtk_style_context_get_border(style, gtk_style_context_get_state(style), &border);
    const int inner = std::max(1, width - padding.left - padding.right - border.left - border.right);
    // The label's own text in the label's own font and context, wrapped as
    // the label wraps it.
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, gtk_label_get_text(label));
    pango_layout_set_width(layout, inner * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return h + padding.top + padding.bottom + border.top + border.bottom;
}

wxSize CMessageText::DoGetBestSize() const {
    const int width = WrapWidth();
    return wxSize(width, std::max(m_nLeastHeight, HeightForWidth(width)));
}

void CMessageText::SetMessage(const wxString& text) {
    SetLabelText(KeepKoreanWordsWhole(text));
    InvalidateBestSize();
    const int need = std::max(m_nLeastHeight, HeightForWidth(WrapWidth()));
    if (need > GetMinSize().y) {
        SetMinSize(wxSize(GetMinSize().x, need));
        if (auto* dialog = dynamic_cast<wxDialog*>(wxGetTopLevelParent(this))) {
            dialog->Layout();
            FitDialog(*dialog);
        }
    }
    Update();
}

} // namespace orvix
