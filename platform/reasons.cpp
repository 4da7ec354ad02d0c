/*
 * Turns a reason code and its values into a sentence for the user. ReasonText is the main path:
 * the enumerator's value picks the entry in a constant table, TableText fetches that entry's text
 * from the active module or falls back on the English one, and FillText puts the values in.
 * ReasonWithSystem and EnglishDetail build what follows the reason after a colon. No text is
 * cached here, so each call asks for the text again. The lookups use the enumerator as an index,
 * which holds because the table is checked against the enumeration at compile time.
 */
#include "reasons.h"

#include "resources.h"
#include "system_text.h"

#include <iterator>

namespace orvix {
namespace {

using enum Reason;

// Texts 62540-62639, 62700-62715, 62750-62754 and 62760-62772 of the text
// table, and three older ones.
constexpr ReasonEntry kReasons[] = {
    {FileCannotOpen, 62540, "cannot open the file"},
    {FileCannotRead, 62541, "cannot read the file"},
    {FileCannotWrite, 62542, "cannot write the file"},
    {FileCannotCreate, 62543, "cannot create the file"},
    {FileCannotFlush, 62544, "cannot flush the file"},
    {FolderCannotFlush, 62545, "cannot flush the folder"},
    {FolderCannotCreate, 62546, "cannot create the folder"},
    {FileNotReadable, 62547, "not a readable file"},
    {FileNotRegular, 62548, "not a regular file"},
    {FileTooLarge, 62549, "the file is too large"},
    {FileLargerThanMiB, 62550, "the file is larger than %d MiB"},
    {FileHoldsZeroByte, 62551, "the file holds a zero byte"},
    {FileChangedWhileRead, 62552, "the file changed while it was read"},
    {FileChangedWhilePacked, 62553, "the file changed while it was being packed"},
    {FileShorterThanItSays, 62554, "the file is shorter than it says"},
    {PackTargetIsSource, 62555, "the target is the source file itself"},
    {NoConfigFolder, 62556, "no configuration folder"},
    {AutostartNoCommand, 62557, "no program name or command"},
    {AutostartPathUnwritable, 62558, "the program path cannot be written to a desktop entry"},
    {PictureNotOfKind, 62559, "not a %s file"},
    {PictureCutShort, 62560, "%s data cut short"},
    {PictureSizeRefused, 62561, "%s size is zero or too large"},
    {PictureKindUnsupported, 62562, "%s: this kind of picture is not supported"},
    {PictureHeaderDamaged, 62563, "%s header is damaged"},
    {PictureLargerThanData, 62564, "%s picture far larger than its data can fill"},
    {PictureTooManyScans, 62750, "%s: too many scans"},
    {PictureNoImage, 62565, "%s file holds no picture"},
    {PictureUndecodable, 62566, "%s data cannot be decoded"},
    {PictureStripTooLarge, 62760, "%s strip or tile too large"},
    {PictureStripUndecodable, 62761, "%s strip or tile cannot be decoded"},
    {PictureFormatUnknown, 62567, "unknown picture format"},
    {PictureCannotDecode, 62568, "the picture cannot be decoded"},
    {PictureNoneToSave, 62569, "no picture to save"},
    {NotAPicture, 62570, "not a picture"},
    {NotStillPicture, 62571, "not a still picture"},
    {PackedNotContainer, 62572, "not a compressed picture"},
    {PackedTooLarge, 62573, "the packed picture declares a size too large to unpack"},
    {PackedBadChecksum, 62574, "the packed picture is damaged (checksum mismatch)"},
    {PackedBadSize, 62575, "the packed picture is damaged (wrong size)"},
    {PackedDamaged, 62576, "the packed picture is damaged or cut short"},
    {OutOfMemory, 62577, "out of memory"},
    {FontLibraryUnavailable, 62578, "FreeType could not be started"},
    {FontFamilyMissing, 62579, "The font family \"%s\" is not installed (package %s)"},
    {TextTooLarge, 62580, "The text is too large to draw"},
    {TextRendersNothing, 62581, "the text renders nothing"},
    {TextPictureTooLarge, 62582, "the text picture is too large"},
    {CharLineUndrawable, 62583, "the character line cannot be drawn"},
    {MovieCannotOpen, 62584, "the movie file cannot be opened"},
    {MovieCannotRead, 62585, "the movie file cannot be read"},
    {MovieTooShort, 62586, "the movie file is too short"},
    {MovieHeadDamaged, 62587, "the movie file's head does not fit the file"},
    {MovieFramesDontFit, 62588, "the movie's frames do not fit the file"},
    {MovieTableUnreadable, 62589, "the movie's frame table cannot be read"},
    {MovieFrameDamaged, 62590, "frame %d of the movie is damaged"},
    {ItemNumber, 62591, "item %d"},
    {TheItems, 62592, "the items"},
    {UnknownItemType, 62593, "unknown item type %d"},
    {ItemDataOutOfRange, 62594, "the item's data are out of range"},
    {TooManyItems, 62595, "the scenario has more than 65535 items"},
    {TooManyPictures, 62596, "more than 65536 pictures"},
    {BoardDataOver4Gb, 62597, "the board data exceed 4 GB"},
    {BoardDataFailed, 62598, "the board data could not be made"},
    {PixelsDontMatch, 62599, "the picture's pixels do not match its size"},
    {FrameCannotPack, 62600, "frame %d cannot be packed"},
    {PictureCannotPack, 62601, "the picture cannot be packed"},
    {PictureNoFrames, 62602, "the picture has no frames"},
    {UnknownImageFormat, 62603, "unknown image format %d"},
    {PictureSizeOutside, 62604, "picture size %d x %d is outside 1..65535"},
    {FramesOutOfRange, 62605, "frame count or delay out of range"},
    {PictureDataTooLarge, 62606, "picture data of %d byte{|s} is too large for the board"},
    {PictureNotForCard, 62607, "picture size %d x %d does not fit a card file"},
    {PicturesNotForCard, 62608, "the pictures do not fit a card file"},
    {NoItemFileForKind, 62609, "item kind %d has no item file"},
    {EncodingRefused, 62610, "the pictures cannot be stored in encoding %d"},
    {FileNumbersUsedUp, 62611, "the board's file numbers are used up"},
    {CompressorFailed, 62612, "the compressor failed"},
    {PackedFileMissing, 62613, "the packed file is missing"},
    {ScenarioTooManyItems, 62614, "A scenario holds at most 65535 items; this one has %d."},
    {ScenarioOver4Gb, 62615, "The scenario file would be larger than 4 GB."},
    {ScenarioCannotRead, 62616, "cannot read the scenario file"},
    {EmbeddedFile, 62762, "embedded file %d"},
    {EmbeddedFileNamed, 62763, "embedded file %d (%s)"},
    {EmbeddedCopyLost, 62772,
     "%s: its copy in the temporary folder is gone and the scenario file it was read from no longer holds it; "
     "nothing was saved"},
    {CompressorCannotStart, 62764, "%s cannot be started on %s"},
    {CompressorTimedOut, 62765, "%s did not end within %s s"},
    {CompressorExited, 62766, "%s ended with status %d"},
    {CompressorSignalled, 62767, "%s was ended by signal %d"},
    {CompressorNotWaited, 62768, "%s could not be waited for"},
    {CompressorOutputKept, 62769, "it had put %s in place, which is kept"},
    {CompressorOutputRemoved, 62770, "what it left of %s is removed"},
    {CompressorWroteNothing, 62771, "%s ended without writing %s"},
    {NoCardChosen, 62617, "no card was chosen"},
    {TooManyCardFiles, 62618, "more than 65535 card files"},
    {PackageUnreadable, 62619, "the package cannot be read"},
    {CardNoRoom, 62620, "the card has no room for %d byte{|s}"},
    {CopyWrongSize, 62621, "the copy's size differs from the packed file's"},
    {CardFull, 62622, "the card took no more bytes"},
    {CardNotFat32, 62623, "the card reads as \"%s\" after the format"},
    {CardTooSmall, 62624, "the card has %d byte{|s} free, the files need %d"},
    {DriveNotMounted, 62625, "%s is not mounted"},
    {ProgramNotInstalled, 62626, "%s is not installed"},
    {ProgramFailed, 62627, "%s failed"},
    {ProgramTimedOut, 62628, "%s did not finish in time"},
    {PortHasNoDevice, 62629, "no device is set for the port"},
    {PortCannotOpen, 62630, "cannot open the port"},
    {PortNotSerial, 62631, "not a serial port"},
    {PortInUse, 62632, "the port is in use by another program"},
    {PortCannotConfigure, 62633, "cannot set up the port"},
    {SocketCannotOpen, 62634, "cannot open a network socket"},
    {SocketCannotBind, 62635, "cannot use the local address"},
    {CannotConnect, 62636, "cannot connect"},
    {ConnectTimedOut, 62637, "the connection timed out"},
    {ConnectCancelled, 62638, "the connection was cancelled"},
    {ConnectionRefused, 62645, "the connection was refused"},
    {NoLocalAddress, 62639, "no local address at index %d"},
    {HostUnresolved, 62700, "the host cannot be resolved: %s"},
    {PingSocket, 62701, "cannot open an ICMP socket"},
    {PingNoReply, 62702, "no reply within the time-out"},
    {PingWrongData, 62703, "the echo came back with other data"},
    {DownloadNotHttp, 62704, "only http and https addresses are fetched"},
    {HttpLibraryMissing, 62705, "the HTTP library (%s) is not installed"},
    {HttpLibraryCannotStart, 62706, "the HTTP library could not start"},
    {DownloadTooLarge, 62707, "the answer is larger than the limit"},
    {DownloadFailed, 62708, "the address could not be fetched"},
    {PingNotAllowed, 62150,
     "ICMP echo is not allowed for this user: the setting net.ipv4.ping_group_range (now %s) does not include the user's group. An administrator can allow it with \"sysctl -w net.ipv4.ping_group_range='0 2147483647'\" or give the program file the right with \"setcap cap_net_raw+ep\"."},
    {SendLabel, 62342, "send:"},
    {StepOpen, 62709, "open"},
    {StepDialModem, 62710, "dial modem"},
    {StepDialCdma, 62711, "dial CDMA"},
    {StepHandshake, 62712, "handshake"},
    {StepDeviceInfo, 62713, "device information"},
    {StepSpecialInfo, 62714, "special information"},
    {AnsweredNo, 62715, "(answered no)"},
    {PreviewNoPrinter, 62751, "Print preview: no printer is available."},
    {PrintFailed, 62752, "The document could not be printed."},
    {SampleNotInFormat, 62753, "no picture in this board format"},
    {SampleUnreadable, 62754, "The sample picture cannot be read."},
    {NoDisplay, 62640,
     "Orvix cannot start: no display could be opened. Run it on a graphical desktop (check that DISPLAY is set)."},
    {PictureDecodeTooCostly, 62800,
     "%s picture would need %d MB of memory to read, more than the %d MB allowed for a file of its size"},
    {PictureMasksInvalid, 62820, "%s colour masks overlap or have gaps"},
    {PictureSideOverLimit, 62821, "%s picture is %d x %d pixels: a picture may be at most %d pixels wide and high"},
    {PicturePixelsOverLimit, 62823, "%s picture is %d x %d pixels: a picture may hold at most %d pixels in all"},
    {PictureTooWideForFormat, 62822,
     "the picture is %d pixels wide: rows of this image format hold at most %d pixels for the board"},
    {PictureFrameCutShort, 62830, "%s data cut short in frame %d"},
    {PictureFrameDamaged, 62831, "%s frame %d is damaged"},
    {PictureDamagedAfterFrame, 62832, "%s data after frame %d is damaged"},
    {PackedFileNotWhole, 62851, "the packed file is damaged or does not match its item file"},
    {SendFileNotWhole, 62858, "the file is damaged: its length or checksum does not match, so nothing of it was sent"},
    {SendFileChanged, 62647, "the file changed while it was being sent, so the rest of it was not sent"},
    {SendFileNotCompiled, 62852,
     "the file no longer holds the board data that was made: it was changed on this computer since, so nothing of it "
     "was sent"},
    {UnknownOption, 62922, "unknown option: %s"},
    {ProfileUnreadable, 62923,
     "The settings file %s could not be read: the program starts with its default settings, and the file is kept "
     "as %s at the next save."},
    {ProfileLinesSkipped, 62924,
     "Some lines of the settings file %s could not be read (line numbers: %s): they were left out and the rest of "
     "its settings are used. The file as it was is kept as %s at the next save."},
    {FolderInUse, 62961, "another run of the program is using %s; try again when it has ended"},
    {ProfileKeptAsWritten, 62925,
     "The settings file %s holds notes the program does not write back (comments, notes after values, or a setting "
     "given twice). Its settings are used; your file is kept as it is as %s at the next save."},
    {ProfileUnreadableLeft, 62926,
     "The settings file %s could not be read: this run uses the default settings, and the file is left as it is."},
    {ProfileLinesSkippedLeft, 62927,
     "Some lines of the settings file %s could not be read (line numbers: %s): this run leaves them out and uses "
     "the rest of its settings; the file is left as it is."},
};
// The array takes its size from its initialisers, so an enumerator added without an entry, or an
// entry without an enumerator, shows up here as a difference in count. Count has to stay the last
// enumerator for this to work.
static_assert(std::size(kReasons) == static_cast<size_t>(Reason::Count), "one entry per reason");
// Compares each entry's position with the value of its enumerator: entry 0 must be FileCannotOpen,
// entry 1 FileCannotRead, and so on. The matching count alone would let two swapped entries
// through, and each of the two reasons would then be reported in the other's words. The text ids
// are not looked at and need not ascend: 62750 stands between 62564 and 62565.
constexpr bool InOrder() {
    for (size_t i = 0; i < std::size(kReasons); ++i)
        if (static_cast<size_t>(kReasons[i].reason) != i) return false;
    return true;
}
static_assert(InOrder(), "the entries follow the enumerators");

} // namespace

// The span views an array with static storage that is initialised at compile time, so it stays
// valid for the whole run and can be used even while other files' globals are being set up.
std::span<const ReasonEntry> ReasonTable() { return kReasons; }

// Gives the built-in text without asking the module, with marks such as "%d" and "{|s}" still in
// it. The pointer is to a string literal, so the caller neither frees it nor has to copy it to
// keep it.
const char* ReasonEnglish(Reason reason) {
    // The remainder keeps the index inside the table whatever value was cast to Reason. Count
    // itself equals the table's size, so it gives 0 and the words of FileCannotOpen; a wrong value
    // thus yields another reason's text instead of a read past the end.
    return kReasons[static_cast<size_t>(reason) % std::size(kReasons)].english;
}

// Walks the text once from left to right and appends to a separate string. Inserted values are
// therefore not scanned again: a file name that contains "%s" or a brace comes out as it is.
// Values left over when the text has no more marks are ignored.
std::string FillText(const std::string& text, std::initializer_list<TextArg> args) {
    std::string out;
    out.reserve(text.size());
    auto next = args.begin();
    // This points into the caller's argument list, which outlives the call, so the number is not
    // copied. While it is null, before the first "%d" is filled, a brace is ordinary text.
    const std::string* lastNumber = nullptr;  // the value of the last "%d"
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // "{one|other}" after a number: the form that number takes.
        if (c == '{' && lastNumber) {
            // Both searches start at the brace and take the first hit, so the forms themselves
            // cannot contain '|' or '}'.
            const size_t bar = text.find('|', i), end = text.find('}', i);
            // Only a complete "{one|other}" counts: the bar must come before the closing brace,
            // with no second '{' in between. A find that meets no further '{' returns npos, the
            // largest value, and so passes the last test. In "{x {a|b}" the first brace fails it
            // and is copied, and the inner pair is handled when the loop gets there.
            if (bar != std::string::npos && end != std::string::npos && bar < end &&
                text.find('{', i + 1) > end) {
                // The number is compared as text, the way std::to_string writes it, and -1 takes
                // the same form as 1.
                const bool one = *lastNumber == "1" || *lastNumber == "-1";
                // For "%d byte{|s}" the part before the bar is empty and the part after it is "s",
                // so 1 gives "1 byte" and 5 gives "5 bytes". The chosen form is copied as it
                // stands: a "%d" inside it would not be filled.
                out += one ? text.substr(i + 1, bar - i - 1) : text.substr(bar + 1, end - bar - 1);
                // Moves to the closing brace; the loop's own increment then steps past it. The
                // number is kept, so a later pair of forms in the same text can follow it too.
                i = end;
                continue;
            }
        }
        // A '%' that is the last character has no mark after it and is copied like ordinary text,
        // which also keeps the read of the next character within the string.
        if (c == '%' && i + 1 < text.size()) {
            const char mark = text[i + 1];
            // Handled before the value marks and without using up a value, so "%%d" gives "%d" as
            // plain text.
            if (mark == '%') {
                out += '%';
                ++i;
                continue;
            }
            // Values go in by position, not by name, so a translation that swaps two marks would
            // show the values swapped. Once the values run out the test fails, and the '%' and its
            // letter are copied one after the other.
            if ((mark == 's' || mark == 'd') && next != args.end()) {
                // Each value is already text, so "%s" and "%d" insert it in the same way, with no
                // check that a "%d" got a number.
                out += next->Text();
                // Only "%d" changes which number the forms follow. After "%d" and then "%s", a
                // "{one|other}" still goes by the number before the "%s".
                lastNumber = mark == 'd' ? &next->Text() : lastNumber;
                ++next;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// An empty result from the module counts as having no text. The English text is turned into a
// string only in that case, so it must not be null. Marks are left in, since filling them is up to
// the caller.
std::string TableText(unsigned id, const char* english) {
    std::string text = LoadResString(id);
    return text.empty() ? std::string(english) : text;
}

std::string ReasonText(Reason reason, std::initializer_list<TextArg> args) {
    const ReasonEntry& e = kReasons[static_cast<size_t>(reason) % std::size(kReasons)];
    return FillText(TableText(e.textId, e.english), args);
}

// Passes no values on, so it suits reasons whose text has no marks; with FileLargerThanMiB the
// "%d" would stay in the sentence. The error number comes in by value, so looking up the texts
// cannot change it even if errno is set meanwhile.
std::string ReasonWithSystem(Reason reason, int error) {
    return ReasonText(reason) + ": " + SystemErrorText(error);
}

// The trimming takes off every trailing byte up to the space, so "bad data\r\n" becomes "bad
// data"; line breaks further in stay. The cast to unsigned matters where char is signed: bytes
// from 0x80 up, as in UTF-8 letters, would otherwise be negative and be trimmed as well.
std::string EnglishDetail(const std::string& raw) {
    // Libraries end some of their words with a line break: the reason is
    // one line, so what trails is left off.
    std::string detail = raw;
    while (!detail.empty() && static_cast<unsigned char>(detail.back()) <= ' ') detail.pop_back();
    // A detail that was empty or held nothing but blanks ends here, so that the reason is not
    // followed by a bare colon.
    if (detail.empty()) return {};
    // The language is found by trial: if the first entry's text comes back equal to its English
    // text, the interface is taken to be English, which also covers the case where the module has
    // no such text. This depends on the module's English wording matching the table's letter for
    // letter; a change to just one of them would drop the details in English too.
    const ReasonEntry& probe = kReasons[0];
    return TableText(probe.textId, probe.english) == probe.english ? ": " + detail : std::string();
}

} // namespace orvix
