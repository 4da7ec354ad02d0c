#include "messages.h"

#include "platform/resources.h"
#include "platform/ui_services.h"

namespace orvix {

void ShowInfoMessage(const std::string& text) { Ui().ShowMessage(text, kAppCaption, MsgIcon::Information); }
void ShowErrorMessage(const std::string& text) { Ui().ShowMessage(text, kAppCaption, MsgIcon::Error); }
void ShowInfoMessageId(unsigned id) { ShowInfoMessage(LoadResString(id)); }
void ShowErrorMessageId(unsigned id) { ShowErrorMessage(LoadResString(id)); }

} // namespace orvix
