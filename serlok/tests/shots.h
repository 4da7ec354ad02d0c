// Saves a window's picture for the documentation (ORVIX_SCREENSHOT_DIR);
// kept apart from the test file, whose pump helpers share names with the
// picture helpers'.
#pragma once

#include <string>

class wxWindow;

namespace serloktest {
void SaveShot(wxWindow* window, const std::string& name);
} // namespace serloktest
