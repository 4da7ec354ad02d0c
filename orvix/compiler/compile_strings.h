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
// Pictures an item-file compile could not read, left empty on the board;
// followed by each picture and its reason.
inline constexpr unsigned IDS_PICTURES_LEFT_EMPTY = 62648;
inline constexpr unsigned IDS_CHUNKS_FAILED = 61741;        // followed by what failed
inline constexpr unsigned IDS_SD_FORMAT_ASK = 61742;        // names the card (%s)
inline constexpr unsigned IDS_SD_FORMAT_REFUSED = 61743;    // a drive holding the system, program or home
// The registered scenarios' send outcomes (%d the number, %s what failed)
// and the manager's checks.
inline constexpr unsigned IDS_SELECT_REGISTERED_FOLDER = 61540;
inline constexpr unsigned IDS_REGISTERED_SENT = 61750;
inline constexpr unsigned IDS_REGISTERED_READ_FAILED = 61751;
inline constexpr unsigned IDS_REGISTERED_CONVERT_FAILED = 61752;
inline constexpr unsigned IDS_REGISTERED_PACK_FAILED = 61753;
inline constexpr unsigned IDS_REGISTERED_HEADER_REFUSED = 61754;
inline constexpr unsigned IDS_REGISTERED_BLOCKS_FAILED = 61755;
inline constexpr unsigned IDS_REGISTERED_END_FAILED = 61756;
inline constexpr unsigned IDS_REGISTERED_BAD_TEXT = 61757;
inline constexpr unsigned IDS_REGISTERED_BAD_ID = 61758;
inline constexpr unsigned IDS_REGISTERED_ID_IN_USE = 61759;
inline constexpr unsigned IDS_REGISTERED_ASK_DELETE_ALL = 61760;
inline constexpr unsigned IDS_REGISTERED_SAVE_FAILED = 61761;
// The title of the registered item's scenario file chooser.
inline constexpr unsigned IDS_TITLE_OPEN_SCENARIO = 62390;
// Said with the folder when a work folder was chosen.
inline constexpr unsigned IDS_REGISTERED_FOLDER_CHOSEN = 61940;
// No card to choose: how one is found (a mounted removable FAT32 partition).
inline constexpr unsigned IDS_SD_NO_DRIVE = 61941;
inline constexpr unsigned IDS_SD_NO_DRIVE_FORMAT = 61942;
// What a card format and a card output say as they go and at their end.
inline constexpr unsigned IDS_SD_FORMAT_SUCCESS = 62914;
inline constexpr unsigned IDS_SD_FORMAT_FAILURE = 62915;
inline constexpr unsigned IDS_SD_FORMAT_DRIVE = 62916;   // the drive (%s)
inline constexpr unsigned IDS_SD_FORMAT_CREATE = 62917;  // the file (%s)
inline constexpr unsigned IDS_SD_FORMAT_DONE = 62918;
inline constexpr unsigned IDS_SD_OUTPUT_SUCCESS = 62919;
inline constexpr unsigned IDS_SD_OUTPUT_FAILURE = 62920;
inline constexpr unsigned IDS_SD_COULD_NOT_CREATE = 62921;  // the path (%s)

// The chunk packer's own texts, English in every language.
inline constexpr const char* kCompressFailedText = "Couldn't Res File Compress";
inline constexpr const char* kCompressFailedCaption = "Orvix:Exception";

} // namespace orvix
