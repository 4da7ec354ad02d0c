/*
 * Checks a movie file before use, words the failure, and prepares the tool's start. The check goes
 * from cheap to costly: extension, opening, then header.
 */
#include "movie_file.h"

#include "file_path.h"
#include "item_dialogs.h"
#include "messages.h"
#include "platform/file_io.h"
#include "platform/resources.h"

#include <cstdint>
#include <vector>

namespace orvix {

MovieFileCheck CheckMovieFile(const std::string& pathUtf8) {
    if (LowerExtension(pathUtf8) != ".kmv") return MovieFileCheck::NotKmv;
    // A pipe or device of that name is refused, never waited on.
    std::vector<uint8_t> head;
    uint64_t size = 0;
    if (!ReadFileHead(CFilePath::ToNative(pathUtf8), head, 32, size)) return MovieFileCheck::CannotOpen;
    // Only the bytes actually read count: magic and length need eight.
    if (head.size() < 8) return MovieFileCheck::NotSupported;
    // Assembled byte by byte, so the host's byte order does not matter; widening first keeps the
    // shift by 24 out of signed int.
    const uint32_t magic = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
    const uint32_t length = uint32_t(head[4]) | uint32_t(head[5]) << 8 | uint32_t(head[6]) << 16 | uint32_t(head[7]) << 24;
    // The length is 32 bits and the size 64, so a file of 4 GiB or more never matches.
    if (magic != kMovieFileMagic || length != size) return MovieFileCheck::NotSupported;
    return MovieFileCheck::Ok;
}

std::string MovieFileMessage(MovieFileCheck check, const std::string& pathUtf8) {
    switch (check) {
    case MovieFileCheck::CannotOpen: return "'" + pathUtf8 + "' Couldn't Open.";
    case MovieFileCheck::NotSupported: return NameThenText("'" + pathUtf8 + "'", LoadResString(61551));
    default: return {};
    }
}

MovieToolStart MovieToolStartOf(const std::string& movieDir, const std::string& moviePathUtf8) {
    MovieToolStart start;
    start.program = JoinFolder(movieDir, "Movaro");
    const CFilePath file(moviePathUtf8);
    if (!moviePathUtf8.empty() && file.FileExists()) {
        // The bare name resolves only from the movie's folder, so args and workingFolder must be
        // set together.
        start.args = {file.GetFileName()};
        std::string folder = CFilePath::ToNative(file.GetFolder());
        // The size test keeps the root folder "/" from becoming empty.
        if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        start.workingFolder = folder;
    }
    return start;
}

// Without a zero byte, find gives npos and the whole text is kept.
std::string MovieNameFromMessage(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

} // namespace orvix
