#include "orvix_app.h"

wxIMPLEMENT_WXWIN_MAIN
