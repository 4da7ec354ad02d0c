/*
 * Passes the window and name on to the shared picture helper.
 */
#include "shots.h"

#include "orvix/controls/testing/gui_shots.h"

namespace serloktest {
void SaveShot(wxWindow* window, const std::string& name) { orvix::test::SaveShot(window, name); }
} // namespace serloktest
