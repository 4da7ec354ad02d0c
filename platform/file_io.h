// Whole-file reading and atomic replacement of a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace orvix {

// Reads the whole regular file at `path` into `out`; false (out empty) when
// it cannot be opened or read, or is larger than `maxBytes`. When `error` is
// given it receives a short English reason. Anything but a regular file (a
// folder, a pipe, a device) is refused without waiting on it: "not a
// readable file".
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out,
                   uint64_t maxBytes = UINT64_MAX, std::string* error = nullptr);

// Reads at most the first `maxBytes` bytes of the regular file at `path`
// into `out` and its length into `fileSize`, so that a caller can look at a
// header before it reads the rest. Refuses what ReadWholeFile refuses.
bool ReadFileHead(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes, uint64_t& fileSize,
                  std::string* error = nullptr);

// Opens the regular file at `path` for reading (close-on-exec) without
// waiting on a pipe or device at that path; -1 with the reason in `error`
// when it cannot be opened or is not a regular file. `fileSize` gets its
// length.
int OpenRegularFile(const std::string& path, uint64_t& fileSize, std::string* error = nullptr);
// The same as a stream for binary reading (fclose it); nullptr when
// OpenRegularFile refuses the path.
std::FILE* OpenRegularFileStream(const std::string& path, uint64_t* fileSize = nullptr, std::string* error = nullptr);
// Reads the open file `fd` from where it stands to its end into `out`,
// as ReadWholeFile reads a path (the file left open).
bool ReadWholeOpenFile(int fd, std::vector<uint8_t>& out, uint64_t maxBytes = UINT64_MAX,
                       std::string* error = nullptr);
// Reads `out.size()` bytes of the open file `fd` at `offset`, whatever
// its position, fewer only where the file ends first: the count read, or
// -1 with the reason in `error`.
int64_t ReadFileAt(int fd, uint64_t offset, std::span<uint8_t> out, std::string* error = nullptr);
void CloseFile(int fd);

// Writes `data` to a temporary file in the target's folder, flushes it to the
// disk and renames it over `path` (and flushes the folder: the new name is
// kept too). On any failure the temporary file is
// removed and the old file at `path` stays as it was. A symbolic link at
// `path` stays a link: the file it names is replaced (or created, when the
// link names none yet). A replaced file keeps its permissions; a new one
// gets 0666 less the umask.
bool WriteFileAtomic(const std::string& path, std::span<const uint8_t> data, std::string* error = nullptr);
bool WriteFileAtomic(const std::string& path, const std::string& data, std::string* error = nullptr);
// The same for data made in pieces, so that a large file is never held
// whole: `next` gives each next piece (an empty one at the end) and returns
// true, or false with the reason when the data cannot be had; the write
// then fails with that reason and nothing is replaced. A piece stays valid
// until the next call. A piece of `zeros` instead of `data` stands for that
// many zero bytes, left as a hole where the file system keeps holes, so a
// sparse file copied stays sparse.
struct FilePiece {
    std::span<const uint8_t> data;
    uint64_t zeros = 0;
};
using PieceSource = std::function<bool(FilePiece& piece, std::string& error)>;
bool WriteFileAtomic(const std::string& path, const PieceSource& next, std::string* error = nullptr);
// The same for a file written whole elsewhere first (a file received
// piece by piece): its bytes replace the file at `path` as WriteFileAtomic
// replaces it, and `written` is removed. On failure both stay as they were.
bool ReplaceFileWith(const std::string& path, const std::string& written, std::string* error = nullptr);
// The same for a file the program makes only to read again soon (a picture
// drawn for a compile): renamed over `path` whole, but not flushed, since
// nothing is lost when a crash takes it.
bool WriteTemporaryFile(const std::string& path, std::span<const uint8_t> data, std::string* error = nullptr);
// The same for a throw-away copy made in pieces (PieceSource, as above).
bool WriteTemporaryFile(const std::string& path, const PieceSource& next, std::string* error = nullptr);

// Puts a file written beside its target in place for good: flushes the
// open file `fd` (the one written at `written`) to the disk, closes it,
// renames it over `target` and flushes the folder that holds the name, so
// that after a crash the name holds the old file or the whole new one, never
// a name without its bytes. WriteFileAtomic ends this way; a writer with a
// temporary file of its own (the compressor) calls it itself. `fd` is
// closed in every case; false with the reason when a step fails (the
// caller removes `written`).
bool PutWrittenFileInPlace(int fd, const std::string& written, const std::string& target,
                           std::string* error = nullptr);
// Flushes the folder that holds `path`, so that a name just given there by
// a rename survives a crash.
bool FlushFolderOf(const std::string& path, std::string* error = nullptr);

// Flushes the files at `paths` to the disk in one pass: the writing-back of
// every file is started first and then each is waited for, so a batch of
// files written with WriteTemporaryFile costs about one flush instead of one
// per file. A writer that must name them durably (an index) calls it first.
// False with the first failing file and its reason in `error`.
bool FlushFiles(std::span<const std::string> paths, std::string* error = nullptr);

// Makes files durable before a caller names them (an index): `written`
// are files this run wrote without a flush, `kept` files it found in place
// and names as they are. Without kept files each written one is flushed
// (FlushFiles). With them, every file system that holds a kept file is
// flushed whole, once (syncfs): a kept file may have been put there by
// anything (a copy, a restore, a run that ended before its flush), and a
// flush of the file system makes it durable whatever it was, at the cost
// of one flush instead of one a file. That flush covers the written files
// on the same file system too; written files elsewhere are flushed each.
// False with the file and the reason in `error`.
bool FlushWrittenAndKept(std::span<const std::string> written, std::span<const std::string> kept,
                         std::string* error = nullptr);

// Every flush to the disk that the functions above make (of a file, of a
// folder, or of a whole file system through a descriptor on it) goes
// through one gate, which a test may watch to count the flushes of each
// file and a benchmark may close to time the same work unflushed: `gate`
// is given the open descriptor and what the flush covers before each flush
// and returns whether the flush is made. nullptr opens the plain gate
// again. Set it while no other thread writes files.
enum class FlushScope { File, FileSystem };
using FlushGate = bool (*)(int fd, FlushScope scope);
void SetFlushGate(FlushGate gate);

} // namespace orvix
