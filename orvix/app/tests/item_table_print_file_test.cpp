// The item table printed through its wxPrintout to a PostScript file, made
// a PDF by Ghostscript and read back by pdftotext: title, date, header,
// numbering and "Page n" on every page. The same printout through the
// system's print backend (what File > Print uses) to its print-to-file
// printer: Korean texts come back as text.
#include "orvix/app/print_commands.h"
#include "orvix/controls/testing/gui_pump.h"
#include "platform/resources.h"
#include "platform/text_encoding.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <unistd.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcps.h>
#include <wx/gtk/print.h>
#include <wx/init.h>

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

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
    RowTextContext rows;
    rows.korean = false;  // the PostScript context draws no Korean
    CItemTablePrintout printout(items, rows, options);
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

// The system's print-to-file printer: the virtual printer that takes PDF
// (its name follows the interface language).
std::string FilePrinterName() {
    // Only the file backend: a test has no print server to ask.
    g_object_set(gtk_settings_get_default(), "gtk-print-backends", "file", nullptr);
    std::string name;
    gtk_enumerate_printers(
        [](GtkPrinter* printer, gpointer data) -> gboolean {
            if (!gtk_printer_is_virtual(printer) || !gtk_printer_accepts_pdf(printer)) return FALSE;
            *static_cast<std::string*>(data) = gtk_printer_get_name(printer);
            return TRUE;
        },
        &name, nullptr, TRUE);
    return name;
}

// Presses Print in the system's print dialog once it has chosen the
// print-to-file printer (the file named in the print settings); a dialog
// that has not chosen it within a minute is cancelled, so the print fails
// instead of waiting for a person.
gboolean PressPrint(gpointer started) {
    const bool late = g_get_monotonic_time() - *static_cast<gint64*>(started) > 60 * G_USEC_PER_SEC;
    GList* windows = gtk_window_list_toplevels();
    bool pressed = false;
    for (GList* w = windows; w; w = w->next) {
        if (!GTK_IS_PRINT_UNIX_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
        GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(w->data));
        if (printer && gtk_printer_is_virtual(printer)) {
            gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_OK);
            pressed = true;
        } else if (late) {
            gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
            pressed = true;
        }
    }
    g_list_free(windows);
    return pressed ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// A PDF file that the backend has finished writing.
bool PdfComplete(const std::string& path) {
    return std::filesystem::exists(path) && Output("pdfinfo '" + path + "' 2>/dev/null").find("Pages:") != std::string::npos;
}

// Prints `items` with wxPrinter as File > Print does, through the system's
// print dialog, to its print-to-file printer writing a PDF at `pdf` (the
// backend prints to a virtual printer only from its dialog); false when
// the print failed.
bool PrintThroughBackend(const std::vector<ScenarioItem>& items, const RowTextContext& context,
                         const ItemTableOptions& options, const std::string& pdf) {
    const std::string printerName = FilePrinterName();
    if (printerName.empty()) {
        ADD_FAILURE() << "no print-to-file printer";
        return false;
    }
    wxPrintData data;
    data.SetPaperId(wxPAPER_A4);
    data.SetPrinterName(wxString::FromUTF8(printerName));
    data.ConvertToNative();
    GtkPrintSettings* settings = static_cast<wxGtkPrintNativeData*>(data.GetNativeData())->GetPrintConfig();
    gchar* uri = g_filename_to_uri(pdf.c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    wxPrintDialogData dialogData(data);
    wxPrinter printer(&dialogData);
    CItemTablePrintout printout(items, context, options);
    gint64 started = g_get_monotonic_time();
    const guint presser = g_timeout_add(50, PressPrint, &started);
    const bool printed = printer.Print(nullptr, &printout, true);
    // Print returns only after the dialog closed, so the presser is gone
    // unless the dialog never showed.
    if (GSource* source = g_main_context_find_source_by_id(nullptr, presser)) g_source_destroy(source);
    if (!printed) {
        ADD_FAILURE() << "the print failed: " << int(wxPrinter::GetLastError()) << " on " << printerName << " / "
                      << (gtk_print_settings_get_printer(settings) ? gtk_print_settings_get_printer(settings) : "-");
        return false;
    }
    // The backend copies the spooled job into the file from the event loop.
    return test::PumpUntil([&] { return PdfComplete(pdf); });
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

    // Effect, wait and region-effect rows carry their texts: the effect's
    // catalogue name, the wait, the region effect's end rectangle.
    auto item = [](uint16_t type) {
        ScenarioItem it;
        it.type = type;
        it.subCount = 1;
        return it;
    };
    ScenarioItem effect = item(ITEM_EFFECT), wait = item(ITEM_WAIT), regionEffect = item(ITEM_REGION_EFFECT);
    effect.effect.settings = EffectSettings{1001, 30, 200};
    wait.waitAmount = 7;
    wait.waitUnit = 0;
    regionEffect.panZoom.endX = 5, regionEffect.panZoom.endY = 6;
    regionEffect.panZoom.endWidth = 7, regionEffect.panZoom.endHeight = 8;
    const std::string effectsPs = (dir / "effects.ps").string(), effectsPdf = (dir / "effects.pdf").string();
    ASSERT_EQ(PrintToFile({effect, wait, regionEffect}, effectsPs), 1);
    ASSERT_EQ(std::system(("ps2pdf '" + effectsPs + "' '" + effectsPdf + "'").c_str()), 0);
    text = Output("pdftotext -layout '" + effectsPdf + "' -");
    for (const char* want : {"Color Reverse", "7 sec", "5, 6, 7, 8"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;

    // Long type names stay inside their column: no word that starts in the
    // type column (84 to 138 points from the page's left edge: the margin
    // and the column indents) reaches into the description column.
    {
        static const ResourceEntry english[] = {{ResKind::String, 61467, " Accident-free"},
                                                {ResKind::String, 61569, "Department Accident-free"}};
        UseBuiltinResources(english);
        ScenarioItem counter = item(ITEM_NO_ACCIDENT), department = item(ITEM_DEPT_NO_ACCIDENT);
        const std::string columnsPs = (dir / "columns.ps").string(), columnsPdf = (dir / "columns.pdf").string();
        ASSERT_EQ(PrintToFile({counter, department, counter}, columnsPs), 1);
        ASSERT_EQ(std::system(("ps2pdf '" + columnsPs + "' '" + columnsPdf + "'").c_str()), 0);
        const std::string boxes = Output("pdftotext -bbox '" + columnsPdf + "' -");
        std::string typeWords;
        std::map<std::string, double> headerX;  // the words down to the header
        double headerBottom = -1;  // the rows start below the header's "Index"
        for (size_t at = boxes.find("<word "); at != std::string::npos; at = boxes.find("<word ", at + 1)) {
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            char word[128] = {};
            if (std::sscanf(boxes.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%127[^<]",
                            &x0, &y0, &x1, &y1, word) != 5)
                continue;
            if (std::string(word) == "Index") headerBottom = y1;
            if (headerBottom < 0 || y0 <= headerBottom) headerX[word] = x0;
            if (headerBottom < 0 || y0 <= headerBottom || x0 < 84 - 1 || x0 >= 138) continue;
            typeWords += std::string(word) + " ";
            EXPECT_LE(x1, 138 + 0.5) << word << "\n" << boxes;
        }
        // Nothing of the names is lost.
        ASSERT_GT(headerBottom, 0) << boxes;
        // Each header label starts where its column's cells start: the
        // numbers at 40, the type names at 84, the descriptions at 138.
        for (const auto& [label, x] : std::map<std::string, double>{{"Index", 40}, {"Contents", 84}, {"Description", 138}}) {
            ASSERT_EQ(headerX.count(label), 1u) << label << "\n" << boxes;
            EXPECT_NEAR(headerX[label], x, 1.0) << label;
        }
        for (const char* want : {"Accident", "free", "Department"})
            EXPECT_NE(typeWords.find(want), std::string::npos) << want << "\n" << typeWords;
        UseBuiltinResources({});
    }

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

    // Korean through the system's backend: title, date, header and a text
    // item's line come back as text, so the glyphs are in the file with
    // their characters; several pages stay readable.
    {
        // The type names come from the program's own texts (Korean).
        UseBuiltinResources(OrvixBuiltinResources());
        test::TempDir korean("print", "korean");
        ScenarioItem hello;
        hello.type = ITEM_TEXT;
        hello.subCount = 1;
        hello.textBlock.text = Utf8ToCp949("안녕하세요 전광판");
        hello.textBlock.source = Utf8ToCp949("{\\rtf1\\ansi\\ansicpg949 안녕하세요 전광판\\par}");
        ItemTableOptions ko;
        ko.korean = true;
        ko.year = 2027;
        ko.month = 5;
        ko.day = 4;
        ko.title = "전광판 광고 목록";
        RowTextContext rows;
        rows.korean = true;
        const std::string mixed = (korean.path / "mixed.pdf").string();
        ASSERT_TRUE(PrintThroughBackend({hello, items[0], effect}, rows, ko, mixed));
        const std::string koText = Output("pdftotext -layout '" + mixed + "' -");
        for (const char* want : {"전광판 광고 목록", "2027년 05월 04일", "순번", "분류", "내용", "텍스트", "안녕하세요 전광판", "1000",
                                 "전체칼라반전", "Page 1"})
            EXPECT_NE(koText.find(want), std::string::npos) << want << "\n" << koText;
        // Fonts come out at their point sizes: the 8-point footer and the
        // 30-point title (a word's box is about its font's size tall).
        const std::string boxes = Output("pdftotext -bbox '" + mixed + "' -");
        auto height = [&](const std::string& word) {
            const size_t at = boxes.find(">" + word + "</word>");
            const size_t start = at == std::string::npos ? at : boxes.rfind("<word", at);
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            if (start == std::string::npos ||
                std::sscanf(boxes.c_str() + start, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0,
                            &y0, &x1, &y1) != 4)
                return 0.0;
            return y1 - y0;
        };
        EXPECT_GT(height("Page"), 6.0) << boxes;
        EXPECT_LT(height("Page"), 14.0);
        EXPECT_GT(height("목록"), 24.0);
        EXPECT_LT(height("목록"), 45.0);
        // The Korean glyphs travel with the file.
        EXPECT_NE(Output("pdffonts '" + mixed + "'").find("Nanum"), std::string::npos);

        // A second job in the same process: a long scenario, every page drawn.
        items.insert(items.begin() + 3, hello);
        const std::string many = (korean.path / "long.pdf").string();
        ASSERT_TRUE(PrintThroughBackend(items, rows, ko, many));
        const std::string manyText = Output("pdftotext -layout '" + many + "' -");
        const std::string manyInfo = Output("pdfinfo '" + many + "'");
        const size_t p = manyInfo.find("Pages:");
        ASSERT_NE(p, std::string::npos);
        const int manyPages = std::atoi(manyInfo.c_str() + p + 6);
        EXPECT_GT(manyPages, 1);
        for (int page = 1; page <= manyPages; ++page)
            EXPECT_NE(manyText.find("Page " + std::to_string(page)), std::string::npos) << page << "\n" << manyText;
        EXPECT_NE(manyText.find("안녕하세요 전광판"), std::string::npos);
        EXPECT_NE(manyText.find("1149"), std::string::npos);
    }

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
