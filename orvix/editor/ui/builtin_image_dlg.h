// The built-in image dialog (249): one picture of the built-in image
// packages: the packages in a list, the chosen package's pictures as
// thumbnails, the chosen picture in a preview with its index and size.
#pragma once

#include "orvix/editor/property_dialogs.h"

#include <string>

namespace orvix {

class CImagePackageList;
class CPackageImageStatic;
class CPackageThumbnailListCtrl;
class CSortableListCtrl;

class CBuiltInImageDlg : public CPropertyDialog {
public:
    enum : int {
        IDC_PACKAGE_LIST = 1000,
        IDC_PACKAGE_PREVIEW = 1050,
        IDC_PACKAGE_THUMBNAILS = 1197,
        IDC_FILE_PROPERTIES = 1198,
        IDC_CODE = 1199,
        IDC_WIDTH = 1200,
        IDC_HEIGHT = 1201,
    };

    explicit CBuiltInImageDlg(wxWindow* parent = nullptr);
    ~CBuiltInImageDlg() override;
    // In/out: m_nPackageKey, m_nImageIndex (-1: none); out also
    // m_nPackageRow and m_strPackagePath.
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;

    // A package row chosen: its pictures, then the current picture index.
    void OnPackageSelected(int row);
    // A thumbnail chosen (a list item).
    void OnPictureSelected(long item);

    int m_nPackageKey = -1;
    int m_nImageIndex = -1;
    int m_nPackageRow = -1;
    std::string m_strPackagePath;
    wxString m_strCode, m_strWidth, m_strHeight;
    int m_bBusy = 0;

    CSortableListCtrl* m_listPackages;
    CPackageThumbnailListCtrl* m_thumbnails;
    CPackageImageStatic* m_preview;
    wxStaticText* m_lblCode;
    wxStaticText* m_lblWidth;
    wxStaticText* m_lblHeight;

private:
    // Shows the worker's thumbnails until it is done.
    void WaitForThumbnails();
    void SelectPicture();
    const CImagePackageList* m_packages = nullptr;
};

} // namespace orvix
