#include "board_text_check.h"

#include "platform/reasons.h"
#include "platform/resources.h"
#include "platform/text_encoding.h"
#include "platform/ui_services.h"

namespace orvix {

namespace {
constexpr unsigned IDS_BOARD_TEXT_CANNOT_HOLD = 62910;  // %s: the characters
}

std::string BoardTextRefusal(const std::string& utf8) {
    const std::vector<std::string> outside = CharsOutsideCp949(utf8);
    if (outside.empty()) return {};
    std::string list;
    for (const std::string& ch : outside) list += (list.empty() ? "" : " ") + ch;
    return FillText(TableText(IDS_BOARD_TEXT_CANNOT_HOLD,
                              "The board text cannot hold these characters: %s\nChange them and try again."),
                    {list});
}

bool AcceptBoardText(const std::string& utf8) {
    const std::string refusal = BoardTextRefusal(utf8);
    if (refusal.empty()) return true;
    Ui().ShowMessage(refusal, kAppCaption, MsgIcon::Warning);
    return false;
}

std::string ChooseStorablePath(const std::function<std::optional<std::string>(const std::string& start)>& ask,
                               const std::string& start) {
    std::string at = start;
    for (;;) {
        const std::optional<std::string> chosen = ask(at);
        if (!chosen || chosen->empty()) return {};
        if (AcceptBoardText(*chosen)) return *chosen;
        at = *chosen;
    }
}

} // namespace orvix
