// The wx implementation of the UI services: message boxes without an owner
// window, yes/no questions, an application-modal progress dialog with
// Cancel, and the message pump.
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
