// The terminal's small exchanges: the board clock set (two ClockSetFrames,
// each answered by ACK), the text file send in 128-byte pieces, and the
// capture file that receives every shown chunk raw.
#pragma once

#include "serlok/core/serlok_io.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <span>
#include <string>

namespace orvix {

// CRC-8, polynomial 0x07, start 0, no reflection, no final XOR (table).
uint8_t Crc8(std::span<const uint8_t> bytes);

// 02 04 cmd a b c crc8(bytes 1..5) 03. cmd 'C' date (year % 100, month,
// day) or 'A' time (hour, minute, second).
std::array<uint8_t, 8> ClockSetFrame(uint8_t command, uint8_t a, uint8_t b, uint8_t c);

// Sets the board clock to `when` (one reading of the clock for both
// frames): the date frame, its ACK, the time frame, its ACK. The ring is
// emptied first. true only when both frames were acknowledged.
bool RunClockSet(ISerlokIo& io, const std::tm& when, int timeoutMs = 3000);

// Sends `bytes` unchanged in pieces of 128, pumping after every piece;
// false (with the bytes before it sent) when a piece could not go.
bool SendTextPieces(ISerlokIo& io, std::span<const uint8_t> bytes);

enum class TextFileSend { Sent, FileError, LinkError };
// Sends the file at `path` as SendTextPieces does, read a little at a time
// so that a file of any size is never held whole. FileError (the reason in
// `error`) when it cannot be opened or read or is no regular file;
// LinkError when a piece could not go.
TextFileSend SendTextFilePieces(ISerlokIo& io, const std::string& path, std::string& error);

// The capture file: opened for appending (created when missing, never
// truncated); every shown chunk is written raw.
class CaptureFile {
public:
    ~CaptureFile() { Close(); }
    // false with `error` set when the file cannot be opened.
    bool Open(const std::string& path, std::string& error);
    // false when the bytes could not be written (the capture then stops).
    bool Write(const uint8_t* data, size_t count);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

private:
    std::FILE* m_file = nullptr;
};

} // namespace orvix
