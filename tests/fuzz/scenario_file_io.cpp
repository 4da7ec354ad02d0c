// Opening and inserting a scenario file as the document does: the whole
// read, the messages, the rows and the extraction of embedded files into a
// temporary folder. A file that opens is saved again and the save opens;
// saved unchanged, it keeps every embedded file it wrote out byte for byte.
// The same bytes are read from disk in pieces, as the open does.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "orvix/files/scenario_file_io.h"
#include "orvix/model/testing/fake_services.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"
#include "resources/orvix_resources.h"
#include "orvix/files/scenario_file.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tests/fuzz/support/private_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvix::UseBuiltinResources(orvix::OrvixBuiltinResources());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    const auto& scratch = fuzz::Scratch();
    scratch.Clear();
    test::RecordingUi ui;
    const std::span<const uint8_t> file(data, size);
    const std::string path = (scratch.Path() / "received.orx").string();

    EditorSettings settings;
    ScenarioFileEnvironment env;
    env.settings = &settings;
    env.tempFolder = (scratch.Path() / "temp").string() + "/";
    env.language = [] { return 1; };
    env.departColumnNames = {"a", "b", "c", "d", "e", "f"};
    ScenarioFileIo io(env);

    std::vector<ScenarioItem> items;
    test::FakeItemList list;
    const bool opened = io.ReadScenarioFile(file, path, items, &list) == 0;
    if (opened && list.RowCount() != static_cast<int>(items.size())) std::abort();
    if (opened) {
        // Saved unchanged, every embedded file the open wrote out is stored
        // again as the file held it: the same bytes, and a picture the same
        // size (the kind comes from the item, whatever the header said).
        std::vector<uint8_t> saved;
        if (io.WriteScenarioFile(items, saved)) {
            ParsedScenario read, again;
            std::string error;
            if (ParseScenarioFile(file, read, error) != READ_OK || ParseScenarioFile(saved, again, error) != READ_OK ||
                read.keys.size() != again.keys.size())
                std::abort();
            for (size_t i = 0; i < read.keys.size(); ++i) {
                const StoredResource& was = read.resources[i];
                const StoredResource& is = again.resources[i];
                if (!was.present || again.keys[i].path.rfind(env.tempFolder, 0) != 0) continue;
                const bool picture = read.keys[i].kind == ResourceKind::Picture;
                if (!is.present || (picture && (is.header.width != was.header.width ||
                                                is.header.height != was.header.height)) ||
                    is.header.dataSize != was.header.dataSize ||
                    !std::equal(file.begin() + static_cast<std::ptrdiff_t>(was.dataOffset),
                                file.begin() + static_cast<std::ptrdiff_t>(was.dataOffset + was.header.dataSize),
                                saved.begin() + static_cast<std::ptrdiff_t>(is.dataOffset)))
                    std::abort();
            }
        }
    }

    // Insert into what is there (a failed open left it empty), in the middle.
    const size_t before = items.size();
    const bool inserted = io.InsertScenarioFile(file, path, items, &list, static_cast<int>(before / 2)) == 0;
    if (!inserted && items.size() != before) std::abort();
    if (list.RowCount() != static_cast<int>(items.size())) std::abort();

    // The same file held open and read where the reader asks: the same
    // answer, item for item, as from memory.
    static fuzz::PrivateInputFile onDisk("orvix-scenario-fuzz");
    ScenarioBytes held;
    if (!ScenarioBytes::Open(onDisk.Hold(file), held, nullptr, 0)) std::abort();
    ParsedScenario fromMemory, fromFile;
    std::string memoryError, fileError;
    const ScenarioReadResult memoryResult = ParseScenarioFile(file, fromMemory, memoryError);
    if (ParseScenarioFile(held, fromFile, fileError) != memoryResult || fileError != memoryError ||
        fromFile.items.size() != fromMemory.items.size())
        std::abort();

    if (opened) {
        std::vector<uint8_t> saved;
        if (io.WriteScenarioFile(items, saved)) {
            std::vector<ScenarioItem> again;
            test::FakeItemList againList;
            if (io.ReadScenarioFile(saved, path, again, &againList) != 0 || again.size() != items.size())
                std::abort();
        }
    }
    return 0;
}
