/*
 * Checks texts and paths for characters outside code page 949 and words the refusal. The two
 * Refusal functions build the message and show nothing; an empty string means the text fits. The
 * Accept functions pass that message to one helper, which shows it and turns it into a yes or no,
 * and the path chooser repeats its question until a path passes or the user gives up.
 */
#include "board_text_check.h"

#include "platform/reasons.h"
#include "platform/resources.h"
#include "platform/text_encoding.h"
#include "platform/ui_services.h"

namespace orvix {

namespace {
constexpr unsigned IDS_BOARD_TEXT_CANNOT_HOLD = 62910;  // %s: the characters
constexpr unsigned IDS_BOARD_PATH_CANNOT_HOLD = 62928;  // %s: the characters, %s: the path

// Joins with single spaces and none at the ends: "é" and "ü" give "é ü".
std::string CharsList(const std::vector<std::string>& chars) {
    std::string list;
    for (const std::string& ch : chars) list += (list.empty() ? "" : " ") + ch;
    return list;
}

bool Accept(const std::string& refusal) {
    if (refusal.empty()) return true;
    Ui().ShowMessage(refusal, kAppCaption, MsgIcon::Warning);
    return false;
}
} // namespace

std::string BoardTextRefusal(const std::string& utf8) {
    const std::vector<std::string> outside = CharsOutsideCp949(utf8);
    if (outside.empty()) return {};
    return FillText(TableText(IDS_BOARD_TEXT_CANNOT_HOLD,
                              "The board text cannot hold these characters: %s\nChange them and try again."),
                    {CharsList(outside)});
}

std::string BoardPathRefusal(const std::string& utf8Path) {
    const std::vector<std::string> outside = CharsOutsideCp949(utf8Path);
    if (outside.empty()) return {};
    return FillText(TableText(IDS_BOARD_PATH_CANNOT_HOLD, "This file or folder name holds characters the board "
                                                          "text cannot hold: %s\n%s\nRename it, or choose another."),
                    {CharsList(outside), utf8Path});
}

bool AcceptBoardText(const std::string& utf8) { return Accept(BoardTextRefusal(utf8)); }

bool AcceptBoardPath(const std::string& utf8Path) { return Accept(BoardPathRefusal(utf8Path)); }

std::string ChooseStorablePath(const std::function<std::optional<std::string>(const std::string& start)>& ask,
                               const std::string& start) {
    std::string at = start;
    for (;;) {
        const std::optional<std::string> chosen = ask(at);
        // An empty path counts as a cancel, so an empty return has just that one meaning for the
        // caller.
        if (!chosen || chosen->empty()) return {};
        if (AcceptBoardPath(*chosen)) return *chosen;
        at = *chosen;
    }
}

} // namespace orvix
