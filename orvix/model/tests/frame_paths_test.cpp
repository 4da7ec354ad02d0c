/*
 * Checks the path table that MakeFramePaths builds from the program path, the asset folder and the
 * data folder. Files named after the program go to the data folder, shipped material is found
 * under the asset folder, and the compressor sits beside the program. The tests compare strings
 * and create no folders.
 */
#include "orvix/model/frame_paths.h"

#include <gtest/gtest.h>

namespace orvix {
namespace {

TEST(FramePaths, TableFromProgramAssetAndDataFolders) {
    // The data folder is given without a final slash, yet every path below it has one. Program and
    // asset folder are the same here, so P serves for both.
    FramePaths p = MakeFramePaths("/opt/orvix/bin/orvix", "/opt/orvix/bin/", "/home/u/.local/share/orvix");
    const std::string P = "/opt/orvix/bin/", D = "/home/u/.local/share/orvix/";
    EXPECT_EQ(p.m_strProgramFolder, P);
    EXPECT_EQ(p.m_strProgramBase, D + "orvix");
    EXPECT_EQ(p.m_strRs1Name, "Orvix.rs1");
    EXPECT_EQ(p.m_strPackPath, D + "orvix.kzp");
    EXPECT_EQ(p.m_strPackPath2, D + "orvix.kz1");
    EXPECT_EQ(p.m_strPackagePath, D + "orvix.kpk");
    EXPECT_EQ(p.m_strCompressorPath, P + "zalp");
    EXPECT_EQ(p.m_strProgramDir, D);
    EXPECT_EQ(p.m_strProgramDir + p.m_strRs1Name, D + "Orvix.rs1");
    EXPECT_EQ(p.m_strMakerBitmap, P + "maker/maker.bmp");
    EXPECT_EQ(p.m_strAppPackageDir, P + "kpp/");
    EXPECT_EQ(p.m_strFontPackageDir, P + "kpk/");
    for (const auto& u : p.m_strUpdateFiles) EXPECT_EQ(u, "");
    EXPECT_EQ(p.m_strFontDir, P + "font/");
    EXPECT_EQ(p.m_strSampleDir, P + "Sample/");
    EXPECT_EQ(p.m_strRegisteredDir, "");
    EXPECT_EQ(p.m_strMachDir, D + "Mach/");
    EXPECT_EQ(p.m_strMovieDir, P + "Movaro/");
    EXPECT_EQ(p.m_strImagePackageDir, P + "ipack/");
    EXPECT_EQ(p.m_strExtInfoFile, D + "rsndb.xml");
    EXPECT_EQ(p.m_strSdPackDir, D + "sdkzp/");
    EXPECT_EQ(p.m_strTempDir, D + "temp/");
}

TEST(FramePaths, ProgramTitleDropsOnlyTheLastExtension) {
    // Assets in another folder (tests), program name with an extension and
    // dots in its folder.
    FramePaths p = MakeFramePaths("C:\\App.v2\\Orvix.exe", "/assets", "/data/");
    EXPECT_EQ(p.m_strProgramBase, "/data/Orvix");
    EXPECT_EQ(p.m_strPackPath, "/data/Orvix.kzp");
    // This follows the program's folder and keeps its backslash, while the samples follow
    // "/assets".
    EXPECT_EQ(p.m_strCompressorPath, "C:\\App.v2\\" + CompressorFileName());
    EXPECT_EQ(p.m_strSampleDir, "/assets/Sample/");
    // Only ".exe" is dropped, and the dot in the folder "y.z" plays no part.
    FramePaths q = MakeFramePaths("/x/y.z/orvix.bin.exe", "/x/", "/d/");
    EXPECT_EQ(q.m_strProgramBase, "/d/orvix.bin");
}

} // namespace
} // namespace orvix
