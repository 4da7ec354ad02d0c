// The item table printed through its wxPrintout to a PostScript file, made
// a PDF by Ghostscript and read back by pdftotext: title, date, header,
// numbering and "Page n" on every page.
#include "orvix/app/print_commands.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcps.h>
#include <wx/init.h>

using namespace orvix;

namespace {

std::string Output(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

// Prints `items` to `ps` as the print command does; the number of pages.
int PrintToFile(const std::vector<ScenarioItem>& items, const std::string& ps) {
    wxPrintData data;
    data.SetPrintMode(wxPRINT_MODE_FILE);
    data.SetFilename(ps);
    data.SetPaperId(wxPAPER_A4);
    wxPostScriptDC dc(data);
    if (!dc.IsOk()) return -1;
    ItemTableOptions options;
    options.korean = false;
    options.year = 2027;
    options.month = 5;
    options.day = 4;
    options.title = "Board Advertisement List";
    CItemTablePrintout printout(items, {}, options);
    int w = 0, h = 0;
    dc.GetSize(&w, &h);
    const wxSize ppi = dc.GetPPI();
    printout.SetDC(&dc);
    printout.SetPageSizePixels(w, h);
    printout.SetPageSizeMM(210, 297);
    printout.SetPPIPrinter(ppi.x, ppi.y);
    printout.SetPPIScreen(ppi.x, ppi.y);
    printout.SetPaperRectPixels(wxRect(0, 0, w, h));
    dc.SetFont(*wxNORMAL_FONT);
    if (!dc.StartDoc("Orvix")) return -1;
    printout.OnPreparePrinting();
    const int pages = static_cast<int>(printout.PageCount());
    for (int page = 1; page <= pages; ++page) {
        dc.StartPage();
        printout.OnPrintPage(page);
        dc.EndPage();
    }
    dc.EndDoc();
    return pages;
}

TEST(ItemTablePrintFile, EmptyAndLongScenarios) {
    // Fonts and device contexts need the toolkit running.
    const bool own = wxTheApp == nullptr;
    if (own) {
        int argc = 1;
        char name[] = "print";
        char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        ASSERT_TRUE(wxTheApp->CallOnInit());
    }
    const auto dir = std::filesystem::temp_directory_path() / ("orvix-print-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string ps = (dir / "empty.ps").string(), pdf = (dir / "empty.pdf").string();
    ASSERT_EQ(PrintToFile({}, ps), 1);
    ASSERT_EQ(std::system(("ps2pdf '" + ps + "' '" + pdf + "'").c_str()), 0);
    std::string text = Output("pdftotext -layout '" + pdf + "' -");
    for (const char* want : {"Board Advertisement List", "04", "2027", "Index", "Contents", "Description", "Page 1"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;

    std::vector<ScenarioItem> items;
    for (int i = 0; i < 150; ++i) {
        ScenarioItem key;
        key.type = ITEM_KEY_ID;
        key.subCount = 1;
        key.keyId.keyId = static_cast<uint32_t>(1000 + i);
        items.push_back(key);
    }
    const std::string longPs = (dir / "long.ps").string(), longPdf = (dir / "long.pdf").string();
    const int pages = PrintToFile(items, longPs);
    ASSERT_GT(pages, 1);
    ASSERT_EQ(std::system(("ps2pdf '" + longPs + "' '" + longPdf + "'").c_str()), 0);
    const std::string info = Output("pdfinfo '" + longPdf + "'");
    const size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    EXPECT_EQ(std::atoi(info.c_str() + at + 6), pages) << info;
    text = Output("pdftotext -layout '" + longPdf + "' -");
    for (int page = 1; page <= pages; ++page)
        EXPECT_NE(text.find("Page " + std::to_string(page)), std::string::npos) << page;
    EXPECT_NE(text.find("150"), std::string::npos);
    std::filesystem::remove_all(dir);

    // A face this system lacks leaves a usable font of the family (on a
    // screen-like context, which draws through cairo as printers do).
    wxBitmap bitmap(200, 50);
    wxMemoryDC memory(bitmap);
    CDcTextSurface surface(memory, 200, 50);
    surface.SelectFont({"No Such Face 굴림체", 10, false});
    EXPECT_TRUE(memory.GetFont().IsOk());
    EXPECT_GT(surface.TextHeight(), 0);
    EXPECT_GT(surface.TextWidth("순번 Index"), 0);
    if (own) {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
}

} // namespace
