/*
 * Turns received bytes into edits at the end of a text. ShowChunk gathers printable runs, and
 * TerminalColumns breaks them into lines and passes them to the output. The column outlives the
 * chunk, so one TerminalColumns must stay with one output.
 */
#include "serlok/core/terminal_model.h"

namespace orvix {

void TerminalColumns::AppendText(std::string_view run, ITerminalOutput& out) {
    if (run.empty()) return;
    std::string text;
    // The test is >=, so a line that becomes exactly full is broken at once and the column stays
    // within 0..79. From column 78, five bytes give two, a break, then three.
    while (m_column + static_cast<int>(run.size()) >= TERMINAL_COLUMNS) {
        size_t take = static_cast<size_t>(TERMINAL_COLUMNS - m_column);
        text.append(run.substr(0, take));
        text.append("\r\n");
        run.remove_prefix(take);
        m_column = 0;
    }
    if (!run.empty()) {
        text.append(run);
        m_column += static_cast<int>(run.size());
    }
    out.Insert(text);
}

void TerminalColumns::Backspace(ITerminalOutput& out) {
    if (m_column <= 0) return;
    out.RemoveLast();
    --m_column;
}

void TerminalColumns::NewLine(ITerminalOutput& out) {
    out.Insert("\r\n");
    m_column = 0;
}

void ShowChunk(std::span<const uint8_t> bytes, TerminalColumns& columns, ITerminalOutput& out) {
    std::string run;
    auto flush = [&] {
        columns.AppendText(run, out);
        run.clear();
    };
    for (uint8_t b : bytes) {
        if (b == 8) {
            // The run goes out first, so that the deletion hits its last character.
            flush();
            columns.Backspace(out);
        } else if (b == 10) {
            continue;
        } else if (b == 13) {
            flush();
            columns.NewLine(out);
        } else {
            run.push_back(static_cast<char>(b));
        }
    }
    flush();
}

void TerminalText::Insert(std::string_view bytes) {
    size_t pos = 0;
    while (true) {
        // A "\r\n" split over two calls would not be found; callers pass it whole.
        size_t br = bytes.find("\r\n", pos);
        if (br == std::string_view::npos) {
            m_last.append(bytes.substr(pos));
            return;
        }
        m_last.append(bytes.substr(pos, br - pos));
        m_done.append(m_last).append("\r\n");
        m_last.clear();
        ++m_lines;
        pos = br + 2;
    }
}

void TerminalText::RemoveLast() {
    if (!m_last.empty()) m_last.pop_back();
}

std::string TerminalText::Text() const { return m_done + m_last; }

} // namespace orvix
