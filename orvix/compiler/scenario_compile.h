// The compile of a scenario into one board data container (single-container
// mode): every picture, text, animation and movie rendered and packed in the
// board's format behind a "RESH" table. Headless: the main frame's
// CompileScenario gathers the environment and calls it.
#pragma once

#include "orvix/compiler/board_container.h"
#include "orvix/model/editor_services.h"

#include <span>
#include <string>

namespace orvix {

struct CompileEnvironment {
    EditorSettings settings;  // panel and module sizes, tab positions
    PictureSources sources;
    std::string tempFolder;
    int screenDpiY = 96;
    bool showProgress = true;
};

// The job of a single container for these items.
ContainerJob MakeContainerJob(std::span<const ScenarioItem> items, const std::string& path, int imageFormat,
                              const CompileEnvironment& env);

// Writes the container at `path` for a board of `imageFormat`. True when it
// is complete. Failures are shown: an unwritable target as 61480, a picture,
// movie or text that fails, and an item of an unknown type, with a message
// naming it; a cancel silently. `result` (optional) receives the details.
bool CompileScenario(std::span<const ScenarioItem> items, const std::string& path, int imageFormat,
                     const CompileEnvironment& env, ContainerResult* result = nullptr);

// Shows a failed container write as the compile does: 61480 for an
// unwritable target, 61740 and the reason for a failed or unknown item;
// nothing for a cancel.
void ShowCompileFailure(const ContainerResult& result);

} // namespace orvix
