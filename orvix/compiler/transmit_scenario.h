// Transmit > Scenario without windows: the board checks, the storage mode,
// the compile, the packing, and the three ways of sending what the compile
// made — one packed container to boards that keep one scenario, the
// container in packed 32 KB chunks to the large boards, or the item files
// with the container and the delete list to boards that store item files. The dialogs of orvix/link/ui show and drive these procedures;
// orvix-link-tool runs them with every file chosen.
#pragma once

#include "orvix/link/for_each_target.h"
#include "orvix/link/link_frame.h"
#include "orvix/model/compile_services.h"

#include "orvix/compiler/chunks.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvix {

// ---- Storage mode and capacity ----------------------------------------

struct StorageMode {
    int itemFileMode = 0;
    int storageMode = 0;   // 0 one container, 1 item files, 2 chunked storage
    int capacityCode = 0;  // memory size code of chunked storage
    bool operator==(const StorageMode&) const = default;
};
// From the board's capability flags; a NOR-flash board keeps one container.
StorageMode ChooseStorageMode(uint8_t capabilities, int norFlash);

bool IsDcFamily(uint32_t modelCode);
// The container prefix of the 0xDCxx family is kDcContainerPrefix
// (link_constants.h).
// Bytes the board keeps for a scenario: what the ROM size leaves (0 when the
// ROM is smaller than the reserved part, never a wrapped value), or the
// memory size of the chunked storage.
uint32_t BoardCapacity(const DeviceInfo& device, bool chunkMode, int capacityCode);

// ---- Texts -------------------------------------------------------------
// A size as the transmission dialog shows it: "%dKB" up to 8 MB - 1025 B
// (1 below 1 KB), "%dMB" from there on.
std::string TransmitSizeText(uint64_t bytes);
// "hh:mm:ss".
std::string ElapsedText(unsigned seconds);

// ---- Preparing ---------------------------------------------------------

struct TransmitPaths {
    std::string container;  // the compiled container
    std::string pack;       // the packed container (the compressor's name for it)
    std::string pack2;      // the 0xDC family's first pack, renamed
};

enum class PrepareStatus {
    Ready,
    BoardFailed,      // `failStep`: 0 link, 1 handshake, 2 device, 3 settings
    CompileFailed,    // 61480 shown
    PackFailed,       // the compressor did not run or left no output
    NoContainer,      // the container cannot be opened (61480 shown)
    Cancelled,        // the user cancelled the command's wait window: nothing shown
};

struct TransmitPlan {
    PrepareStatus status = PrepareStatus::Ready;
    int failStep = 0;
    StorageMode mode;
    bool chunkMode = false;
    uint32_t capacity = 0;      // bytes (single container)
    uint64_t containerSize = 0;
    float usage = 0;
    uint64_t storageCapacity = 0;  // item files: totalKb x 1024
    uint64_t storageFree = 0;
    // Chunk mode: the packed chunks, the blocks they take and the bytes
    // announced to the board.
    std::vector<ChunkRecord> chunks;
    uint32_t totalBlocks = 0;
    uint32_t totalSize = 0;
    // The container as the compile wrote it, and whether its packed file
    // nests one packed container in another (the 0xDC family): what the
    // send proves its bytes unpack to.
    ContentDigest compiled;
    bool packedTwice = false;
};

// Steps up to the dialog: select the first device, handshake, device
// information, board settings, storage mode, compile, pack (twice with the
// 8-byte prefix for the 0xDC family), or in chunk mode the cut into packed
// chunks. The compile's members (`CompileData`) get the storage mode.
// Pauses go through the protocol's sleep. A Cancel of the command's wait
// window (CLinkFrame::m_bCommandCancelled) ends it quietly after the step
// under way.
TransmitPlan PrepareTransmit(CLinkFrame& frame, ICompileServices& compile, const TransmitPaths& paths,
                             const ChunkPacker& pack);

// ---- One packed container ---------------------------------------------

struct SingleSendOptions {
    std::string packPath;
    // Known after a compile: the packed file must unpack (twice with
    // `packedTwice`) to exactly these bytes. Unknown (a file the user
    // names): it must be a whole packed container.
    ContentDigest compiled;
    bool packedTwice = false;
    bool deleteFirst = true;  // handshake and initialise the board first
    // (0, blocks of the container), then (1, blocks sent so far); a network
    // block steps once (3, block number).
    TransferProgress progress;
    std::function<void(const Target&)> onTarget;  // before each target's work
    // After each target's work, with its TargetResult (the dialog's boxes;
    // a board that failed its initialisation comes here too, before the
    // failure box).
    std::function<void(const Target&, int result)> onResult;
};

// NotConnected: the network link did not open again after the board's
// initialisation ("Not Connected !!!" shown); like InitFailed the dialog
// stays open for another try.
enum class SendOutcome { Success, Failed, Refused, InitFailed, Cancelled, NotConnected };

struct SendReport {
    SendOutcome outcome = SendOutcome::Failed;
    TargetsReport targets;
    bool indexWritten = true;  // item files: false when "index.dat" could not be written
};

// Every target of the link; a refusing target does not stop the others, a
// target that does not answer ends the send. With `deleteFirst` each board
// is initialised and then given time to clear its storage (1000 ms on the
// serial kinds; the network link is opened again instead).
SendReport SendSingleContainer(CLinkFrame& frame, const SingleSendOptions& options);

// The single container to the current target over a serial link kind, by
// the transmission's own steps: ring reset and a pause, up to two attempts
// of the download probe and the header (each resent while the board stays
// silent, a pause before each), the blocks with two tries each and two
// recovery rounds, the end. A TargetResult.
// The packed container is read and checked whole first (a damaged one is
// "a file on this computer cannot be read", nothing sent).
int SendSingle(CLinkFrame& frame, const std::string& packPath, const TransferProgress& progress);
// The same from a container read and checked already.
int SendSingle(CLinkFrame& frame, const DownloadSource& data, const TransferProgress& progress);

// The box of one target's result in the transmission dialog: refused
// 61501 with the outcome's text, accepted 61499 (on a multiplexer only
// after its last device, the earlier ones go straight on to the next
// device), sent but not confirmed that outcome's text. Other results get
// the failure box at the end.
void ShowTransmitResult(const CBoardProtocol& protocol, const Target& target, int result);

// The failure box of a send: " 시나리오 전송 실패" and, on a line of its
// own, what happened (TargetResultText).
std::string TransmitFailureText(int result);
// What made a send fail: the first target that neither confirmed nor took
// the data, else a link failure or no reply.
int FailedResultOf(const SendReport& report);
// The failure box of a whole send: its failure, and on a run over several
// boards what became of each (TargetsReport::OutcomeLines), so the boards
// that took the data before the failure are named too.
std::string TransmitFailureText(const SendReport& report);

// ---- 32 KB chunks ------------------------------------------------------

struct ChunkSendOptions {
    std::string containerPath;  // the network link takes the container whole
    std::string chunkFolder;    // "ksd%04d.kzp" (ends in a separator)
    std::vector<ChunkRecord> chunks;
    uint32_t totalSize = 0;     // bytes announced to the board
    // Known after a compile: the chunks, one after another, unpack to
    // exactly these bytes (and the network's container is them).
    ContentDigest compiled;
    bool deleteFirst = true;
    // (0, blocks of every chunk), then (1, blocks done so far); a chunk the
    // board holds already counts all its blocks at once.
    TransferProgress progress;
    std::function<void(const Target&)> onTarget;
    std::function<void(const Target&, int result)> onResult;
};

// One target over a serial link kind: begin, then per chunk its information
// frame and its query; a chunk the board does not hold goes in block frames
// (numbered from 0 in every chunk) closed by the chunk end; the end frame
// last. A SendResult (1: a chunk file is missing or not the size recorded).
int SendChunks(CLinkFrame& frame, const ChunkSendOptions& options);

// Every target of the link: chunks on the serial kinds, the container whole
// through the network file sender.
SendReport SendChunkedContainer(CLinkFrame& frame, const ChunkSendOptions& options);

// ---- Item files ---------------------------------------------------------

struct TransferEntry {
    int fileNumber = 0;  // 0: the scenario container
    int packedSize = 0;
    int sourceKind = 0;
    int sourceTime = 0;
    int part = 0;
    uint64_t fileSize = 0;  // what the storage texts count
    std::string sourceKey;
    std::string displayName;
    std::string sendPath;
    bool send = false;
    bool onBoard = false;
    // The container's entry: what the compile wrote and how it was packed.
    ContentDigest compiled;
    bool packedTwice = false;
};

// The list in send order: the index's files by number, every part of an
// animation or movie after its first, then the container.
std::vector<TransferEntry> BuildTransferList(const CompileMembers& members, const std::string& boardFolder,
                                             const std::string& containerPath);

struct TransferRowText {
    std::string number, size, kind, name;
};
TransferRowText TransferRow(const TransferEntry& entry, bool sizeIsPacked);

struct TransferUsage {
    uint64_t selectedBytes = 0;
    int selectedCount = 0;
    std::string capacity, used, freeSpace, toSend, share, counter;
    bool sendEnabled = false;
};
// The storage texts of the choice; Send only while the choice is below the
// capacity and no chosen file is above `maxFileBytes`.
TransferUsage ComputeTransferUsage(const std::vector<TransferEntry>& entries, uint64_t capacity,
                                   uint64_t freeBytes, uint64_t maxFileBytes, bool sizeIsPacked);

// The delete command: 1F 09, count, numbers (u16 LE); numbers outside
// 24-2047 and repeats are dropped.
std::vector<uint8_t> DeleteListPacket(const std::vector<int>& numbers);
// The same cut into network data commands of at most `perPacket` numbers.
std::vector<std::vector<uint8_t>> DeleteListNetPackets(const std::vector<int>& numbers, size_t perPacket = 1019);

// "index.dat" of what the board holds: every entry with `onBoard`, the
// container excepted. Written through a temporary file; its digest is then
// kept beside the record of numbers being replaced (`records`, the data
// folder's when empty: CBuildTools::KeepIndexDigest).
bool WriteTransferIndex(const std::string& path, const std::vector<TransferEntry>& entries,
                        const std::string& records = {});

struct ItemTransferOptions {
    std::string indexPath;
    bool deleteFirst = true;
    std::vector<int>* sendList = nullptr;  // numbers the board is to delete
    TransferProgress fileProgress;          // blocks of the file under way
    std::function<void(int k, int n)> fileCounter;
    std::function<void(const Target&)> onTarget;
    // After each target's work, before any box about it.
    std::function<void(const Target&, int result)> onResult;
    // The compile's record of numbers being replaced, cleared when every
    // board took every file (the data folder's when empty).
    std::string recordFolder;
};

// One pass per target: the chosen files in order, then the delete list.
// "index.dat" is rewritten after the last pass, and at once when the send
// fails or is cancelled, with what the board then holds.
SendReport SendItemFiles(CLinkFrame& frame, std::vector<TransferEntry>& entries, const ItemTransferOptions& options);

// The pause before the files, by controller model.
int ModelPauseMs(uint32_t modelCode);

} // namespace orvix
