// The terminal's output as a simple 80-column teletype, without a window:
// the column model of the output control and the walk over a received chunk
// (BS deletes, CR starts a line, LF is dropped). The control applies the
// edits; tests and benchmarks use the text model below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvix {

inline constexpr int TERMINAL_COLUMNS = 80;

// Where the edits go: the output control, or TerminalText.
class ITerminalOutput {
public:
    virtual ~ITerminalOutput() = default;
    // Appends bytes (line breaks are "\r\n") at the very end.
    virtual void Insert(std::string_view bytes) = 0;
    // Removes the last character of the text.
    virtual void RemoveLast() = 0;
};

class TerminalColumns {
public:
    // Appends a run of printable bytes with line breaking after 80 columns.
    void AppendText(std::string_view run, ITerminalOutput& out);
    // Removes the last character of the current line; nothing at column 0.
    void Backspace(ITerminalOutput& out);
    void NewLine(ITerminalOutput& out);
    int Column() const { return m_column; }
    void Reset() { m_column = 0; }

private:
    int m_column = 0;
};

// Walks a received chunk: BS flushes the run and deletes, LF is dropped,
// CR flushes and starts a new line, every other byte joins the run.
void ShowChunk(std::span<const uint8_t> bytes, TerminalColumns& columns, ITerminalOutput& out);

// The whole history as lines, for tests and the benchmark: appends and
// removals touch only the last line, so their cost does not grow with it.
class TerminalText final : public ITerminalOutput {
public:
    void Insert(std::string_view bytes) override;
    void RemoveLast() override;
    // The lines, "\r\n" between them.
    std::string Text() const;
    size_t LineCount() const { return m_lines; }
    const std::string& LastLine() const { return m_last; }

private:
    std::string m_done;   // every finished line with its "\r\n"
    std::string m_last;   // the current line
    size_t m_lines = 1;
};

} // namespace orvix
