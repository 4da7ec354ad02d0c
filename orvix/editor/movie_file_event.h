// The movie tool's file name as it reaches the open movie dialog: a thread
// event of id WM_MOVIE_FILE_NAME whose payload is the name's bytes, as the
// tool sent them.
#pragma once

#include <string>
#include <wx/event.h>

namespace orvix {

inline constexpr int WM_MOVIE_FILE_NAME = 10900;
inline const wxEventTypeTag<wxThreadEvent> EVT_MOVIE_FILE_NAME(wxNewEventType());

} // namespace orvix
