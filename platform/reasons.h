// Why something failed, in the program's own words: every reason the
// program gives (a file, a picture, a compile, a card, a link, and the few
// the windows have of their own) is one entry of one table, with its text
// in the text table (resources/orvix_strings.tsv), so that it reaches the
// user in the interface language. The code holds each reason's English
// text too, as the stand-in where no module is loaded (the compressor
// program, a test).
//
// A new reason: an enumerator below, its entry in reasons.cpp (id and
// English text, in the enumerators' order) and its row in the text table
// in all four languages, with the same values in the same order. The test
// ReasonTexts (resources_tests) holds the three together, and
// scripts/check-own-words.py refuses an English sentence in the program
// that is no translated text of the table.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>

namespace orvix {

enum class Reason : uint16_t {
    // Files.
    FileCannotOpen,
    FileCannotRead,
    FileCannotWrite,
    FileCannotCreate,
    FileCannotFlush,
    FolderCannotFlush,
    FolderCannotCreate,
    FileNotReadable,
    FileNotRegular,
    FileTooLarge,
    FileLargerThanMiB,
    FileHoldsZeroByte,
    FileChangedWhileRead,
    FileChangedWhilePacked,
    FileShorterThanItSays,
    PackTargetIsSource,
    NoConfigFolder,
    AutostartNoCommand,
    AutostartPathUnwritable,

    // Pictures (%s: the format's name).
    PictureNotOfKind,
    PictureCutShort,
    PictureSizeRefused,
    PictureKindUnsupported,
    PictureHeaderDamaged,
    PictureLargerThanData,
    PictureTooManyScans,
    PictureNoImage,
    PictureUndecodable,
    PictureStripTooLarge,
    PictureStripUndecodable,
    PictureFormatUnknown,
    PictureCannotDecode,
    PictureNoneToSave,
    NotAPicture,
    NotStillPicture,
    PackedNotContainer,
    PackedTooLarge,
    PackedBadChecksum,
    PackedBadSize,
    PackedDamaged,
    OutOfMemory,

    // Texts and movies.
    FontLibraryUnavailable,
    FontFamilyMissing,
    TextTooLarge,
    TextRendersNothing,
    TextPictureTooLarge,
    CharLineUndrawable,
    MovieCannotOpen,
    MovieCannotRead,
    MovieTooShort,
    MovieHeadDamaged,
    MovieFramesDontFit,
    MovieTableUnreadable,
    MovieFrameDamaged,

    // Board data.
    ItemNumber,
    TheItems,
    UnknownItemType,
    ItemDataOutOfRange,
    TooManyItems,
    TooManyPictures,
    BoardDataOver4Gb,
    BoardDataFailed,
    PixelsDontMatch,
    FrameCannotPack,
    PictureCannotPack,
    PictureNoFrames,
    UnknownImageFormat,
    PictureSizeOutside,
    FramesOutOfRange,
    PictureDataTooLarge,
    PictureNotForCard,
    PicturesNotForCard,
    NoItemFileForKind,
    EncodingRefused,
    FileNumbersUsedUp,
    CompressorFailed,
    PackedFileMissing,
    ScenarioTooManyItems,
    ScenarioOver4Gb,
    ScenarioCannotRead,
    EmbeddedFile,
    EmbeddedFileNamed,
    EmbeddedCopyLost,

    // The compressor program, run for a file (how a run that failed ended).
    CompressorCannotStart,
    CompressorTimedOut,
    CompressorExited,
    CompressorSignalled,
    CompressorNotWaited,
    CompressorOutputKept,
    CompressorOutputRemoved,
    CompressorWroteNothing,

    // Cards and the programs that make them.
    NoCardChosen,
    TooManyCardFiles,
    PackageUnreadable,
    CardNoRoom,
    CopyWrongSize,
    CardFull,
    CardNotFat32,
    CardTooSmall,
    DriveNotMounted,
    ProgramNotInstalled,
    ProgramFailed,
    ProgramTimedOut,

    // Ports, sockets and the network.
    PortHasNoDevice,
    PortCannotOpen,
    PortNotSerial,
    PortInUse,
    PortCannotConfigure,
    SocketCannotOpen,
    SocketCannotBind,
    CannotConnect,
    ConnectTimedOut,
    ConnectCancelled,
    ConnectionRefused,
    NoLocalAddress,
    HostUnresolved,
    PingSocket,
    PingNoReply,
    PingWrongData,
    DownloadNotHttp,
    HttpLibraryMissing,
    HttpLibraryCannotStart,
    DownloadTooLarge,
    DownloadFailed,
    PingNotAllowed,
    SendLabel,

    // The steps of Connect.
    StepOpen,
    StepDialModem,
    StepDialCdma,
    StepHandshake,
    StepDeviceInfo,
    StepSpecialInfo,

    // A question the console answered.
    AnsweredNo,

    // The windows' own.
    PreviewNoPrinter,
    PrintFailed,
    SampleNotInFormat,
    SampleUnreadable,
    NoDisplay,

    // Pictures whose reading costs more than their data allow.
    PictureDecodeTooCostly,

    // Limits and contents a picture's header shows before it is decoded
    // (%s: the format's name).
    PictureMasksInvalid,
    PictureSideOverLimit,
    PicturePixelsOverLimit,
    PictureTooWideForFormat,

    // A frame of an animation that is damaged, which refuses the whole
    // animation (%s: the format's name; %d: the frame, counted from 1).
    PictureFrameCutShort,
    PictureFrameDamaged,
    // Damage after the last frame of an animation (%d: that frame).
    PictureDamagedAfterFrame,

    // Packed board files checked before they are named or sent.
    PackedFileNotWhole,
    // A file to be sent whose bytes do not check whole.
    SendFileNotWhole,
    // A file whose bytes changed while it was being sent.
    SendFileChanged,
    // A file to be sent that does not unpack to what the compile made.
    SendFileNotCompiled,

    // Said at a program's start: an option it does not know, a settings
    // file it could not read.
    UnknownOption,
    ProfileUnreadable,
    ProfileLinesSkipped,
    FolderInUse,
    // A settings file read whole whose rewrite would lose what was written
    // (said once, before the save that keeps it aside).
    ProfileKeptAsWritten,
    // The same said by a console tool, which reads the file and never
    // writes it.
    ProfileUnreadableLeft,
    ProfileLinesSkippedLeft,

    Count
};

// One reason: its text's id in the text table and its English text.
struct ReasonEntry {
    Reason reason;
    unsigned textId;
    const char* english;
};
// Every reason, in the enumerators' order.
std::span<const ReasonEntry> ReasonTable();

// A text of the table that the code says with its English stand-in. The
// tables of texts kept beside their own kinds (the outcomes of a board
// exchange, the refusals of a scenario file) list theirs as these, so that
// the same test holds each to its row in the four languages.
struct TextEntry {
    unsigned textId;
    const char* english;
};
// The reason's English text, with no value put in.
const char* ReasonEnglish(Reason reason);

// A value put into a text: a name, a path, a number or another text.
class TextArg {
public:
    TextArg(std::string text) : m_text(std::move(text)) {}
    TextArg(const char* text) : m_text(text ? text : "") {}
    template <std::integral N>
    TextArg(N number) : m_text(std::to_string(number)) {}
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// `text` with each "%s" or "%d" replaced by the next of `args`, in order
// ("%%" is one '%'); a mark without a value left is kept as it stands.
// "{one|other}" after a "%d" is the form of the word its number takes:
// "one" for 1, "other" for every other number ("%d item{|s}").
std::string FillText(const std::string& text, std::initializer_list<TextArg> args = {});

// The text `id` of the active module, or `english` when it has none.
std::string TableText(unsigned id, const char* english);

// The reason in the interface language, its values put in.
std::string ReasonText(Reason reason, std::initializer_list<TextArg> args = {});

// The reason and the system's reason for `error` (an errno value) after it:
// "cannot read the file: No such file or directory".
std::string ReasonWithSystem(Reason reason, int error);

// What a library said of a failure, after the program's own reason: its
// words are English, so they are given (as ": detail") only where the
// interface is English, and left out in every other language.
std::string EnglishDetail(const std::string& detail);

} // namespace orvix
