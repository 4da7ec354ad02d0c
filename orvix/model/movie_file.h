// Movie files of the movie tool (".kmv") as far as the editor reads them,
// and how the tool is started. Only the first 8 bytes bind: the magic
// "kmv" 0x01 and the file's total length (little-endian u32); the rest is
// the tool's own.
#pragma once

#include <string>
#include <vector>

namespace orvix {

inline constexpr unsigned kMovieFileMagic = 0x01766D6B;  // "kmv" 0x01

enum class MovieFileCheck {
    Ok,
    NotKmv,        // another extension: ignored without a message
    CannotOpen,    // "'%s' Couldn't Open."
    NotSupported,  // short, wrong magic or a length that is not the file's
};

// Judges the file at `pathUtf8` by its extension and its header, from the
// bytes actually read (a file shorter than the header is refused).
MovieFileCheck CheckMovieFile(const std::string& pathUtf8);

// The message a failed check shows ("" for Ok and NotKmv): the file name
// and the reason, as the movie dialog words it.
std::string MovieFileMessage(MovieFileCheck check, const std::string& pathUtf8);

// How the movie tool is started: the program "Movaro" in `movieDir`, with
// the movie's file name as its one argument and the movie's folder as the
// working folder when the movie file exists; with neither otherwise.
struct MovieToolStart {
    std::string program;
    std::vector<std::string> args;
    std::string workingFolder;
};
MovieToolStart MovieToolStartOf(const std::string& movieDir, const std::string& moviePathUtf8);

// A file name as the movie tool sends it: the bytes up to the first zero.
std::string MovieNameFromMessage(const std::string& bytes);

} // namespace orvix
