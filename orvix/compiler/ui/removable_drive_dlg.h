// CRemovableDriveDlg (dialog 330): the choice of a removable drive for the
// SD-card commands. Lists removable, mounted drives formatted FAT32, and
// with m_bAllowFat16 also FAT16 and FAT; m_strDrive is the chosen drive's
// mount point (ending in '/'), empty when none is listed. With none, the
// dialog says how a card is found and OK is disabled.
#pragma once

#include "platform/removable_drives.h"

#include <functional>
#include <string>
#include <vector>
#include <wx/dialog.h>

class wxChoice;
class wxStaticText;

namespace orvix {

class CRemovableDriveDlg : public wxDialog {
public:
    enum { IDD = 330, IDC_DRIVE = 1233, IDC_NO_DRIVE = 1234 };

    explicit CRemovableDriveDlg(wxWindow* parent);
    void OnInitDialog();
    void OnSelChangeDrive();
    // The drive chosen, with its device, label and size.
    const RemovableDrive* ChosenDrive() const;

    std::string m_strDrive;
    bool m_bAllowFat16 = false;
    std::vector<RemovableDrive> m_drives;  // in the order of the list
    std::function<std::vector<RemovableDrive>()> m_listDrives = [] { return ListDrives(); };

private:
    wxChoice* m_choice = nullptr;
    wxStaticText* m_noDrive = nullptr;
};

// The text a drive is listed with: mount point, label, size, file system.
std::string DriveListText(const RemovableDrive& drive);

} // namespace orvix
