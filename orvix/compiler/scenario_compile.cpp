/*
 * Turns items and editor settings into one container job, runs it and shows the user a failure.
 * WriteRegisteredBoardFile takes only the job from here and reads the result itself, so it shows
 * no box.
 */
#include "orvix/compiler/scenario_compile.h"

#include "orvix/compiler/compile_strings.h"
#include "platform/resources.h"
#include "platform/ui_services.h"

namespace orvix {

ContainerJob MakeContainerJob(std::span<const ScenarioItem> items, const std::string& path, int imageFormat,
                              const CompileEnvironment& env) {
    ContainerJob job;
    job.items = items;
    job.targetPath = path;
    job.imageFormat = static_cast<uint16_t>(imageFormat);
    const EditorSettings& s = env.settings;
    // Panel size in the low 16 bits, module size in the high 16: PANELX 128 with MODULEX 32 gives
    // 0x00200080. The mask keeps a negative or oversized panel value out of the module half.
    job.widthWord = (uint32_t(s.PANELX) & 0xFFFF) | (uint32_t(s.MODULEX) << 16);
    job.heightWord = (uint32_t(s.PANELY) & 0xFFFF) | (uint32_t(s.MODULEY) << 16);
    job.tabs = s.TABPOS;
    job.trailer = ContainerTrailer::Resources;
    job.showProgress = env.showProgress;
    job.sources = env.sources;
    job.tempFolder = env.tempFolder;
    job.screenDpiY = env.screenDpiY;
    return job;
}

bool CompileScenario(std::span<const ScenarioItem> items, const std::string& path, int imageFormat,
                     const CompileEnvironment& env, ContainerResult* out) {
    ContainerResult result = WriteBoardContainer(MakeContainerJob(items, path, imageFormat, env));
    // Shown before the move below, which may leave the message empty.
    ShowCompileFailure(result);
    const bool ok = result.code == ContainerResultCode::Ok;
    if (out) *out = std::move(result);
    return ok;
}

void ShowCompileFailure(const ContainerResult& result) {
    switch (result.code) {
    case ContainerResultCode::Ok: break;
    case ContainerResultCode::CannotCreate:
        Ui().ShowMessage(LoadResString(IDS_FILE_CREATE_FAILED), kAppCaption, MsgIcon::None);
        break;
    case ContainerResultCode::Failed:
    case ContainerResultCode::WriteFailed:
    case ContainerResultCode::UnknownItem:  // a damaged scenario: say which item stops it
        Ui().ShowMessage(LoadResString(IDS_COMPILE_FAILED) + "\n" + result.message, kAppCaption, MsgIcon::Error);
        break;
    // No box here, though CompileScenario still returns false; only the code in `out` tells a
    // cancel from a failure.
    case ContainerResultCode::Cancelled: break;
    }
}

} // namespace orvix
