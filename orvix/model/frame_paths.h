// The program paths the main frame keeps for every subsystem.
//
// Read-only assets (Lang, Sample, ipack, font, maker, kpp, kpk, Movaro) are
// found beside the program; everything the program writes (compiled and
// packed data, temp, sdkzp, Mach, the downloaded information file) goes below
// the per-user data folder, so the program runs from a read-only install.
// Folder paths end with '/'.
#pragma once

#include <array>
#include <string>

namespace orvix {

struct FramePaths {
    std::string m_strProgramFolder;    // asset folder P
    std::string m_strProgramBase;      // data folder + program title (B)
    std::string m_strRs1Name;          // "Orvix.rs1", joined to m_strProgramDir
    std::string m_strPackPath;         // B + ".kzp"
    std::string m_strPackPath2;        // B + ".kz1"
    std::string m_strPackagePath;      // B + ".kpk"
    std::string m_strCompressorPath;   // the compressor beside the program
    std::string m_strProgramDir;       // where compiled data are written
    std::string m_strMakerBitmap;      // P + "maker/maker.bmp"
    std::string m_strAppPackageDir;    // P + "kpp/"
    std::string m_strFontPackageDir;   // P + "kpk/"
    std::array<std::string, 3> m_strUpdateFiles;  // set by the package update
    std::string m_strFontDir;          // P + "font/"
    std::string m_strSampleDir;        // P + "Sample/"
    std::string m_strRegisteredDir;    // profile "DBSNR"/"path"
    std::string m_strMachDir;          // data + "Mach/"
    std::string m_strMovieDir;         // P + "Movaro/"
    std::string m_strImagePackageDir;  // P + "ipack/"
    std::string m_strExtInfoFile;      // data + "rsndb.xml"
    std::string m_strSdPackDir;        // data + "sdkzp/"
    std::string m_strTempDir;          // data + "temp/", emptied at shut-down
};

// programFile: the running program's full path; assetFolder and dataFolder
// end with '/' (they are given a trailing '/' when they lack one).
FramePaths MakeFramePaths(const std::string& programFile, const std::string& assetFolder,
                          const std::string& dataFolder);

// The name of the compressor program on this system.
std::string CompressorFileName();

} // namespace orvix
