#include "about_dlg.h"

#include "frame_art.h"
#include "orvix/controls/date_field.h"
#include "orvix/model/language_choice.h"
#include "platform/resources.h"

#include <string>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#ifndef ORVIX_VERSION
#define ORVIX_VERSION "0.1"
#endif

namespace orvix {
namespace {
constexpr unsigned IDD_ABOUTBOX = 100;
constexpr unsigned IDC_ABOUT_VERSION = 1000;
constexpr unsigned IDC_ABOUT_BUILD = 1001;
wxString Text(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
} // namespace

CAboutDlg::CAboutDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, Text(LoadDialogText(IDD_ABOUTBOX, 0))) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY, DrawAppBitmap(32)), 0, wxALL, 12);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    texts->Add(new wxStaticText(this, wxID_ANY, Text(LoadDialogText(IDD_ABOUTBOX, IDC_ABOUT_VERSION) + ORVIX_VERSION)),
               0, wxBOTTOM, 6);
    // The build date in the form the date fields write and take, so that
    // it reads as every other date the user sees; the language's own form
    // where the toolkit has none.
    std::string form = DateFieldFormat().utf8_string();
    if (form.empty()) {
        const std::string module = ActiveResourceModuleName();
        form = DateFormatOf(module.empty() ? int(LANGUAGE_KOREAN) : LanguageOfLibrary(module));
    }
    texts->Add(new wxStaticText(this, wxID_ANY,
                                Text(LoadDialogText(IDD_ABOUTBOX, IDC_ABOUT_BUILD) + CompilerDateIn(__DATE__, form))),
               0);
    row->Add(texts, 1, wxALL | wxALIGN_CENTER_VERTICAL, 12);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(row, 1, wxEXPAND);
    auto* ok = new wxButton(this, wxID_OK, Text(LoadDialogText(IDD_ABOUTBOX, 1)));
    ok->SetDefault();
    all->Add(ok, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(all);
}

} // namespace orvix
