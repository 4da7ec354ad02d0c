// Board > Board Settings without its dialogs: read every target, offer
// newer application, OS and font packages and send the accepted ones,
// then open the board information dialog when no update ran. The offers
// are yes/no questions through Ui(); the update shows a progress window
// and its result box.
#pragma once

#include "board_packages.h"
#include "for_each_target.h"

#include <functional>
#include <string>

namespace orvix {

inline constexpr unsigned IDS_ASK_APP_UPDATE = 61454;
inline constexpr unsigned IDS_ASK_OS_UPDATE = 61455;
inline constexpr unsigned IDS_ASK_FONT_UPDATE = 61456;
inline constexpr unsigned IDS_TRANSFER_RESULT = 61500;
inline constexpr unsigned IDS_UPDATE_CHECK = 61506;
inline constexpr unsigned IDS_UPDATE_DONE_CAPTION = 61511;
inline constexpr unsigned IDS_UPDATE_DONE = 61512;
inline constexpr unsigned IDS_PROGRAM_SEND_FAILED = 61513;

struct PackageFolders {
    std::string app;   // ".kpp" packages
    std::string font;  // ".kpk" packages
};

// Sends one package to the current target with the update's progress and
// result box. `which` is PACKAGE_APP, PACKAGE_OS or PACKAGE_FONT. The
// network takes the ".kpk" of the package's title in the font folder,
// which must exist. True only when the board confirmed the end.
bool RunPackageUpdate(CLinkFrame& frame, const std::string& path, int which, const std::string& info,
                      const std::string& fontFolder);

// The text of an offered update: version and build date of the header, or
// the font package's name.
std::string UpdateInfoText(int which, const PackageHeader& header, const std::string& fontName);

// Board Settings: a failure shows the no-reply box with the step's code
// (1 handshake, 2 device, 3 settings, 0 link). `openInfoDialog` runs after
// the last target when no update was sent.
TargetsReport RunBoardSettings(CLinkFrame& frame, const PackageFolders& folders,
                               const std::function<void()>& openInfoDialog);

} // namespace orvix
