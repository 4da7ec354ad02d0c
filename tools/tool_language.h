// The language a console tool speaks: the interface language the user chose
// in the program's profile, else the one of the environment's locale
// (LC_ALL, LC_MESSAGES, LANG), the same choice the program makes at its
// start. One language for the whole run: every line a person reads is in
// it, the reasons of the code below (platform/reasons.h), the system's
// reasons, the texts of the headless boxes and the tools' own lines below;
// only names, numbers and paths stay as they are. The usage and the
// refusals of arguments, which name the options of the usage, are English
// as the usage is.
#pragma once

#include "orvix/model/language_choice.h"
#include "platform/profile.h"
#include "platform/reasons.h"
#include "platform/resources.h"
#include "platform/system_text.h"
#include "resources/orvix_resources.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace tool_language {

// Makes the run's language active, for the text table and the system's
// reasons alike. The profile is only read, never written. False, having
// said why on stderr, when its module does not load: the tool then ends
// rather than speak two languages.
inline bool UseConsoleLanguage(const char* tool) {
    using namespace orvix;
    UseBuiltinResources(OrvixBuiltinResources());
    const auto profile = MakeFileProfile(ProfileFilePath("Orvix"));
    const LanguageChoice choice = LanguageChoiceOfProfile(*profile);
    if (!choice.library.empty() && !LoadResourceModule(choice.library)) {
        std::fprintf(stderr, "%s: %s Load Error\n", tool, choice.library.c_str());
        return false;
    }
    const int language = choice.library.empty() ? int(LANGUAGE_KOREAN) : LanguageOfLibrary(choice.library);
    UseSystemTextLocale(InterfaceLocaleOf(language).locale);
    // A settings file that does not read whole is said, as the program says
    // it at its start: the run goes on with what did read. A tool never
    // writes the file, so it keeps nothing aside and says it leaves it.
    const std::string path = ProfileFilePath("Orvix");
    if (profile->Unreadable()) {
        std::fprintf(stderr, "%s: %s\n", tool, ReasonText(Reason::ProfileUnreadableLeft, {path}).c_str());
    } else if (const std::vector<size_t> skipped = profile->SkippedLines(); !skipped.empty()) {
        std::string numbers;
        for (size_t line : skipped) numbers += (numbers.empty() ? "" : ", ") + std::to_string(line);
        std::fprintf(stderr, "%s: %s\n", tool, ReasonText(Reason::ProfileLinesSkippedLeft, {path, numbers}).c_str());
    }
    return true;
}

// The tools' own lines, one entry each: its text's id in the text table
// and its English text, the stand-in where the table has none. A new line
// is an enumerator, its entry and its row of the table in all four
// languages.
enum class Line : uint8_t {
    TargetOutcome,
    TargetHeading,
    TargetPort,
    TargetDevice,
    BoardModel,
    BoardModules,
    SenderResult,
    RunNumber,
    PreparationFailed,
    ContainerMode,
    ModeItemFiles,
    ModeChunks,
    ModeOneContainer,
    FileToSend,
    FileOnBoard,
    ChunksAndBlocks,
    MultiplexerSilent,
    NoMultiplexerDevice,
    PingReply,
    PingNoReply,
    Connected,
    ConnectFailed,
    NotFormatted,
    CompileFailed,
    ItemFileCompileFailed,
    ItemFilesWritten,
    DeleteList,
    ContainerWritten,
    PackingFailed,
    PackingFailedWhy,
    ChunkLine,
    BlockCount,
    ChunkingFailed,
    CardWritten,
    Count
};

struct LineEntry {
    Line line;
    unsigned textId;
    const char* english;
};

// Texts 62716-62749 of the text table.
inline constexpr LineEntry kLines[] = {
    {Line::TargetOutcome, 62716, "target %d: %s"},
    {Line::TargetHeading, 62717, "target %d/%d"},
    {Line::TargetPort, 62718, " port %d"},
    {Line::TargetDevice, 62719, " device %d"},
    {Line::BoardModel, 62720, "  model 0x%s, application %d, OS %d, machine %d"},
    {Line::BoardModules, 62721, "  board %d x %d modules"},
    {Line::SenderResult, 62722, "  sender: %s"},
    {Line::RunNumber, 62723, "run %d"},
    {Line::PreparationFailed, 62724, "preparation failed (%d, step %d)"},
    {Line::ContainerMode, 62725, "container %d byte{|s}, %s"},
    {Line::ModeItemFiles, 62726, "item files"},
    {Line::ModeChunks, 62727, "chunks"},
    {Line::ModeOneContainer, 62728, "one container"},
    {Line::FileToSend, 62729, "  file %d %s"},
    {Line::FileOnBoard, 62730, "  file %d %s (on the board)"},
    {Line::ChunksAndBlocks, 62731, "%d chunk{|s}, %d block{|s}"},
    {Line::MultiplexerSilent, 62732, "the multiplexer does not answer"},
    {Line::NoMultiplexerDevice, 62733, "no multiplexer device found"},
    {Line::PingReply, 62734, "reply from %s: bytes=%d time=%dms"},
    {Line::PingNoReply, 62735, "no reply from %s: %s"},
    {Line::Connected, 62736, "connected"},
    {Line::ConnectFailed, 62737, "failed: %s"},
    {Line::NotFormatted, 62738, "not formatted"},
    {Line::CompileFailed, 62739, "the compile failed"},
    {Line::ItemFileCompileFailed, 62740, "the compile in item-file mode failed"},
    {Line::ItemFilesWritten, 62741, "%s: %d item{|s}, highest file %d"},
    {Line::DeleteList, 62742, "delete:"},
    {Line::ContainerWritten, 62743, "%s: %d item{|s}, %d resource{|s}, %d byte{|s}"},
    {Line::PackingFailed, 62744, "packing failed"},
    {Line::PackingFailedWhy, 62745, "packing failed: %s"},
    {Line::ChunkLine, 62746, "chunk %d raw %d packed %d blocks %d crc %s"},
    {Line::BlockCount, 62747, "%d block{|s}"},
    {Line::ChunkingFailed, 62748, "the container could not be cut into chunks"},
    {Line::CardWritten, 62749, "%d card file{|s}, orvix.kzp %d byte{|s}"},
};
static_assert(std::size(kLines) == static_cast<size_t>(Line::Count), "one entry per line");
inline constexpr bool LinesInOrder() {
    for (size_t i = 0; i < std::size(kLines); ++i)
        if (static_cast<size_t>(kLines[i].line) != i) return false;
    return true;
}
static_assert(LinesInOrder(), "the entries follow the enumerators");

// The line in the run's language, its values put in.
inline std::string Say(Line line, std::initializer_list<orvix::TextArg> args = {}) {
    const LineEntry& e = kLines[static_cast<size_t>(line)];
    return orvix::FillText(orvix::TableText(e.textId, e.english), args);
}

} // namespace tool_language
