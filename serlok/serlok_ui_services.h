// Serlok's UI services: message boxes without an owner, yes/no questions,
// and the message pump; long operations show their own dialogs.
#pragma once

#include "platform/ui_services.h"

namespace orvix::serlok {

class SerlokUiServices final : public IUiServices {
public:
    void ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    std::unique_ptr<IProgress> BeginProgress(const std::string& title) override;
    void PumpMessages() override;
};

} // namespace orvix::serlok
