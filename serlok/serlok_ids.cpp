#include "serlok/serlok_ids.h"

#include <wx/defs.h>

#include <array>
#include <utility>

namespace orvix::serlok {

namespace {
// The File menu's commands keep ids of their own: GTK gives a stock id's
// entry the stock key (New Ctrl+N, Exit Ctrl+Q) whenever its label names
// none, which would show keys there while those keys go to the board, and
// a Ctrl+Q on Exit that the program never had. The Edit entries always
// name a key and may keep theirs.
constexpr std::array<std::pair<int, int>, 6> kStock = {{
    {ID_FILE_MRU_FILE1, wxID_FILE1}, {ID_EDIT_COPY, wxID_COPY},  {ID_EDIT_CUT, wxID_CUT},
    {ID_EDIT_PASTE, wxID_PASTE},     {ID_EDIT_UNDO, wxID_UNDO},  {ID_APP_ABOUT, wxID_ABOUT},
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
