/*
 * Builds the program's paths by joining text; nothing here looks at the disk or creates a folder.
 * The program file gives the compressor's folder and the title, while the other two arguments give
 * the roots for assets and for written data. The update file list and the registered folder stay
 * empty here.
 */
#include "frame_paths.h"

namespace orvix {
namespace {

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

} // namespace

std::string CompressorFileName() {
#ifdef _WIN32
    return "zalp.exe";
#else
    return "zalp";
#endif
}

FramePaths MakeFramePaths(const std::string& programFile, const std::string& assetFolder,
                          const std::string& dataFolder) {
    // Split the program file into its folder and its title (name without
    // extension); either separator may appear.
    size_t slash = programFile.find_last_of("/\\");
    // The separator stays on the folder so that the compressor's name can be appended directly. A
    // program file without one leaves the compressor path a bare name.
    std::string folder = slash == std::string::npos ? std::string() : programFile.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? programFile : programFile.substr(slash + 1);
    size_t dot = name.rfind('.');
    // A name whose last dot comes first, such as ".orvix", is kept whole, since cutting it would
    // leave an empty title.
    std::string title = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);

    const std::string P = WithSlash(assetFolder);
    const std::string D = WithSlash(dataFolder);
    // With data folder "data" and program "bin/orvix.exe", B is "data/orvix" and the first pack
    // path "data/orvix.kzp".
    const std::string B = D + title;

    FramePaths p;
    p.m_strProgramFolder = P;
    p.m_strProgramBase = B;
    p.m_strRs1Name = "Orvix.rs1";
    p.m_strPackPath = B + ".kzp";
    p.m_strPackPath2 = B + ".kz1";
    p.m_strPackagePath = B + ".kpk";
    p.m_strCompressorPath = folder + CompressorFileName();
    p.m_strProgramDir = D;
    p.m_strMakerBitmap = P + "maker/maker.bmp";
    p.m_strAppPackageDir = P + "kpp/";
    p.m_strFontPackageDir = P + "kpk/";
    p.m_strFontDir = P + "font/";
    p.m_strSampleDir = P + "Sample/";
    p.m_strMachDir = D + "Mach/";
    p.m_strMovieDir = P + "Movaro/";
    p.m_strImagePackageDir = P + "ipack/";
    p.m_strExtInfoFile = D + "rsndb.xml";
    p.m_strSdPackDir = D + "sdkzp/";
    p.m_strTempDir = D + "temp/";
    return p;
}

} // namespace orvix
