// The wx implementation of the UI services: message boxes and yes/no
// questions in front of the program's windows (a progress window that is
// up steps aside while they are), an application-modal progress window
// with Cancel, and the message pump.
#pragma once

#include "platform/ui_services.h"

namespace orvix {

class WxUiServices final : public IUiServices {
public:
    void ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    bool AskYesNoDefaultNo(const std::string& text, const std::string& caption) override;
    std::unique_ptr<IProgress> BeginProgress(const std::string& title) override;
    void PumpMessages() override;
};

} // namespace orvix
