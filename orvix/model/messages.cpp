#include "messages.h"

#include "platform/resources.h"
#include "platform/ui_services.h"

#include <string_view>

namespace orvix {

void ShowInfoMessage(const std::string& text) { Ui().ShowMessage(text, kAppCaption, MsgIcon::Information); }
void ShowErrorMessage(const std::string& text) { Ui().ShowMessage(text, kAppCaption, MsgIcon::Error); }
void ShowInfoMessageId(unsigned id) { ShowInfoMessage(LoadResString(id)); }
void ShowErrorMessageId(unsigned id) { ShowErrorMessage(LoadResString(id)); }

std::string NameThenText(const std::string& name, const std::string& text) {
    // The particles the texts begin with: both forms, or one form that is a
    // word of its own ("은 지원되는…", "로 연결되어…").
    static constexpr std::string_view kParticles[] = {"을(를)", "이(가)", "은(는)", "와(과)", "(으)로", "은 ", "는 ", "로 "};
    for (std::string_view particle : kParticles)
        if (text.starts_with(particle)) return name + text;
    return name + " " + text;
}

} // namespace orvix
