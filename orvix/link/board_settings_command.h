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
inline constexpr unsigned IDS_PROGRAM_SEND_CANCELLED = 62292;

struct PackageFolders {
    std::string app;   // ".kpp" packages
    std::string font;  // ".kpk" packages
};

// One package update without its window: the file checked (the network
// takes the ".kpk" of the package's title in the font folder, which must
// exist), then sent. `mode` is an UpdateMode.
struct PackageUpdateOutcome {
    int step = PKG_OK;                 // a PackageStep
    PackageProblem problem = PackageProblem::None;
    std::string file;                  // the file that was (to be) sent
    // What the board made of it (a TargetResult): confirmed, sent without
    // a confirmation, refused, silent, the line lost, or cancelled. A file
    // refused before sending reached no board and leaves it confirmed, as
    // its reading was.
    int result = TARGET_CONFIRMED;
};
PackageUpdateOutcome SendPackageUpdate(CLinkFrame& frame, const std::string& path, int which, int mode,
                                       const std::string& fontFolder, const TransferProgress& progress);
// The update's answer: the success box only for a confirmed end, else the
// refused file or the failed step ("... : Error 1 : step"). `targetName`
// ("RX1001-2") follows the caption on a run over several boards.
void ShowPackageUpdateResult(const PackageUpdateOutcome& outcome, const std::string& targetName = {});
// "Program transfer failed : Error 1 : step" of a failed step.
std::string PackageUpdateErrorText(int step);

// Sends one package to the current target with the update's progress, and
// gives its outcome without a box (the caller answers it). `which` is
// PACKAGE_APP, PACKAGE_OS or PACKAGE_FONT. The network takes the ".kpk" of
// the package's title in the font folder, which must exist.
PackageUpdateOutcome RunPackageUpdate(CLinkFrame& frame, const std::string& path, int which, const std::string& info,
                                      const std::string& fontFolder);

// The text of an offered update: version and build date of the header, or
// the font package's name.
std::string UpdateInfoText(int which, const PackageHeader& header, const std::string& fontName);

// Board Settings: every target read, its newer packages offered and the
// accepted ones sent, by the rule of every data send: the update's result
// is the target's, a board that refuses a package lets the next have its
// turn, one that falls silent (reading it or during an update) ends the
// run. A silent board's box comes after the run and lists what became of
// each board of a run over several; the other update answers come as they
// happen, naming their board. A reading failure shows the no-reply box
// with the step's code (1 handshake, 2 device, 3 settings, 0 link).
// `openInfoDialog` runs after the last target when no update was sent.
// `runUpdate` (path, which, info text) sends an accepted package (the
// update window) and gives its outcome without answering it; without it
// RunPackageUpdate does.
using PackageUpdateRunner =
    std::function<PackageUpdateOutcome(const std::string& path, int which, const std::string& info)>;
TargetsReport RunBoardSettings(CLinkFrame& frame, const PackageFolders& folders, const PackageUpdateRunner& runUpdate,
                               const std::function<void()>& openInfoDialog);
inline TargetsReport RunBoardSettings(CLinkFrame& frame, const PackageFolders& folders,
                                      const std::function<void()>& openInfoDialog) {
    return RunBoardSettings(frame, folders, PackageUpdateRunner{}, openInfoDialog);
}

} // namespace orvix
