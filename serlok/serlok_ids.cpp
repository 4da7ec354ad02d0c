#include "serlok/serlok_ids.h"

#include <wx/defs.h>

#include <array>
#include <utility>

namespace orvix::serlok {

namespace {
constexpr std::array<std::pair<int, int>, 14> kStock = {{
    {ID_FILE_NEW, wxID_NEW},         {ID_FILE_OPEN, wxID_OPEN},      {ID_FILE_SAVE, wxID_SAVE},
    {ID_FILE_SAVE_AS, wxID_SAVEAS},  {ID_FILE_PRINT_SETUP, wxID_PRINT_SETUP},
    {ID_FILE_PRINT, wxID_PRINT},     {ID_FILE_PRINT_PREVIEW, wxID_PREVIEW},
    {ID_FILE_MRU_FILE1, wxID_FILE1}, {ID_EDIT_COPY, wxID_COPY},      {ID_EDIT_CUT, wxID_CUT},
    {ID_EDIT_PASTE, wxID_PASTE},     {ID_EDIT_UNDO, wxID_UNDO},      {ID_APP_ABOUT, wxID_ABOUT},
    {ID_APP_EXIT, wxID_EXIT},
}};
} // namespace

int WxCommandId(int id) {
    for (auto [own, wx] : kStock)
        if (own == id) return wx;
    if (id >= 32768 && id < 34768) return 20000 + (id - 32768);
    if (id >= 57344 && id < 61440) return 23000 + (id - 57344);
    return id;
}

int CommandIdOf(int wxId) {
    for (auto [own, wx] : kStock)
        if (wx == wxId) return own;
    if (wxId >= 20000 && wxId < 22000) return 32768 + (wxId - 20000);
    if (wxId >= 23000 && wxId < 27096) return 57344 + (wxId - 23000);
    return wxId;
}

} // namespace orvix::serlok
