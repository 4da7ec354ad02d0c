// The movie tool's file name as it reaches the open movie dialog: a thread
// event of id WM_MOVIE_FILE_NAME whose payload is the name's bytes, as the
// tool sent them.
#pragma once

#include "platform/outside_messages.h"

#include <cstdint>
#include <string>
#include <vector>
#include <wx/event.h>
#include <wx/window.h>

namespace orvix {

inline constexpr int WM_MOVIE_FILE_NAME = 10900;
inline const wxEventTypeTag<wxThreadEvent> EVT_MOVIE_FILE_NAME(wxNewEventType());

// Hands a message of the movie tool to the open movie dialog (queued, on
// the user-interface thread). Nothing when no movie dialog is open or the
// message is empty or too long; false then.
inline bool ForwardMovieFileName(wxWindow* movieDlg, const std::vector<uint8_t>& bytes) {
    if (!movieDlg || bytes.empty() || bytes.size() > OUTSIDE_MESSAGE_MAX) return false;
    auto* event = new wxThreadEvent(EVT_MOVIE_FILE_NAME, WM_MOVIE_FILE_NAME);
    event->SetPayload(std::string(bytes.begin(), bytes.end()));
    movieDlg->GetEventHandler()->QueueEvent(event);
    return true;
}

} // namespace orvix
