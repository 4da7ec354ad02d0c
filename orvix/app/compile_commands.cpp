// The main frame's part of the board data compile: CompileScenario and
// SplitScenarioChunks gather the frame's and the view's state and call the
// headless compile and chunking. The progress window they open is modal to
// the application, so the main window takes no input while they run.
#include "main_frame.h"
#include "orvix_view.h"

#include "orvix/compiler/chunks.h"
#include "orvix/compiler/compile_strings.h"
#include "orvix/compiler/item_file_compile.h"
#include "orvix/compiler/scenario_compile.h"
#include "orvix/model/globals.h"
#include "platform/resources.h"
#include "platform/ui_services.h"

namespace orvix {

bool CMainFrame::CompileScenario(std::string path, int imageFormat) {
    m_transferFiles.clear();
    CompileEnvironment env = CompileEnvironmentOfFrame();
    // The compile pumps messages; it works on its own copy of the items.
    const std::vector<ScenarioItem> snapshot = g_scenarioItems;
    if (!m_bItemFileMode) {
        ContainerResult written;
        const bool ok = orvix::CompileScenario(snapshot, path, imageFormat, env, &written);
        m_compiledContainer = ok ? written.digest : ContentDigest{};
        return ok;
    }

    // The compile flushes the item board files and their packed files in
    // one pass: the compressor leaves its flush to it.
    ItemFileEnvironment board = LinkItemFileEnvironment(m_link.m_protocol, m_strMachDir,
                                                        CompressorPacker(m_strCompressorPath, false), &m_bBusy);
    board.maxPartBytes = MaxPartBytes();
    return CompileScenarioItemFiles(snapshot, path, imageFormat, env, board, CompileData());
}

int CMainFrame::ScenarioImageFormat() { return m_wndEditor ? EditorSettingsBlock().IMAGEFORMAT : 0; }

bool CMainFrame::ReadStorageTable(StorageTableView& table) {
    if (m_link.m_protocol.ReadStorageTable() == 0) return false;
    table = StorageTableOf(m_link.m_protocol.m_storage);
    return true;
}

bool CMainFrame::FormatStorage() { return m_link.m_protocol.FormatStorage() != 0; }

int CMainFrame::MaxPartBytes() const { return g_nMaxPartBytes; }

int CMainFrame::SplitScenarioChunks(std::vector<ChunkRecord>& records, const std::string& path, int* totalSize) {
    ChunkEnvironment env;
    env.chunkFolder = m_strSdPackDir;
    env.pack = CompressorPacker(m_strCompressorPath);
    env.blockSize = m_link.m_protocol.m_nBlockSize;
    env.clearBusy = [this] { m_link.m_protocol.SetBusy(false); };
    return orvix::SplitScenarioChunks(records, path, totalSize, env);
}

} // namespace orvix
