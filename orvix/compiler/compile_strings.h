// String ids of the board data compiler's texts (resources/orvix_strings.tsv).
#pragma once

namespace orvix {

inline constexpr unsigned IDS_REGISTERED_INDEX_HEADER = 61537;   // the comment block of "index.dat"
inline constexpr unsigned IDS_REGISTERED_INDEX_VERSION = 61538;  // "# VERSION 1.00" and two LF
inline constexpr unsigned IDS_REGISTERED_INDEX_PLAY = 61539;     // "# COMMON PLAY" and LF
inline constexpr unsigned IDS_FILE_CREATE_FAILED = 61480;   // "파일 생성에 실패하였습니다."
inline constexpr unsigned IDS_PROGRESS_TITLE = 61548;       // "진행율"
inline constexpr unsigned IDS_ANALYSING_SCENARIO = 61549;
inline constexpr unsigned IDS_COMPILE_FAILED = 61740;       // followed by what failed
inline constexpr unsigned IDS_CHUNKS_FAILED = 61741;        // followed by what failed
inline constexpr unsigned IDS_SD_FORMAT_ASK = 61742;        // names the card (%s)
inline constexpr unsigned IDS_SD_FORMAT_REFUSED = 61743;    // a drive holding the system, program or home

// The chunk packer's own texts, English in every language.
inline constexpr const char* kCompressFailedText = "Couldn't Res File Compress";
inline constexpr const char* kCompressFailedCaption = "Orvix:Exception";

} // namespace orvix
