// Language modules ("Lang\OrvixEng.dll" and the like): a module file is
// taken or refused as a whole; one that is taken by its name becomes the
// active texts and answers look-ups, and a refused one leaves the active
// texts as they were.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/program_paths.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"
#include "tests/fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    const auto& scratch = fuzz::Scratch();
    std::filesystem::create_directories(scratch.Path() / "Lang");
    const std::string path = scratch.Write("Lang/OrvixFuzz.dll", std::span<const uint8_t>(data, size));

    const auto module = ResourceModule::LoadFile(path);
    if (module) {
        for (uint32_t id : {0u, 1u, 57600u, 61496u, 0xFFFFFFFFu})
            for (ResKind kind : {ResKind::String, ResKind::Menu, ResKind::Toolbar, ResKind::Dialog})
                (void)module->Find(kind, id);
    }

    UseBuiltinResources(OrvixBuiltinResources());
    SetAssetFolder(scratch.Path().string());
    const bool loaded = LoadResourceModule("Lang\\OrvixFuzz.dll");
    SetAssetFolder("");
    if (loaded != (module != nullptr)) std::abort();
    // A refused module leaves the built-in texts active.
    if (!loaded && LoadResString(61496).empty()) std::abort();
    (void)LoadMenuText(57600);
    (void)LoadDialogText(100, 0);
    UseBuiltinResources(OrvixBuiltinResources());
    return 0;
}
