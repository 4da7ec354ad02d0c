/*
 * Moves the editor's settings between an EditorSettings block and one profile section. Reading
 * repairs what it finds: board, module and dot sizes and the image format come out in range, while
 * the other numbers and strings pass through as stored. Writing checks nothing, so a bad value in
 * the block lasts until the next read. Tab stops travel as packed bytes, and a read can itself
 * write to the profile when they are missing or short.
 */
#include "editor_services.h"

#include "platform/resources.h"

#include <algorithm>

namespace orvix {

std::vector<uint32_t> EditorSettings::DefaultTabs() {
    // The stops start at 64 rather than 0 because of the i + 1, and end at 64 * 256 = 16384.
    std::vector<uint32_t> t(256);
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint32_t>(64 * (i + 1));
    return t;
}

bool IsBoardImageFormatCode(int code) {
    switch (code) {
    case 1: case 2: case 4: case 8: case 9: case 10: case 11: case 16: case 32: return true;
    default: return false;
    }
}

namespace {
// Lays the tab stops out as 256 little-endian 32-bit words, the order ReadEditorSettings puts
// together again. The value 320 (0x140) becomes the bytes 40 01 00 00 in hex. A shorter list
// leaves zeros at the end, and stops after the 256th are dropped, so the result is 1024 bytes for
// a list of any length.
std::vector<uint8_t> PackTabs(const std::vector<uint32_t>& tabs) {
    std::vector<uint8_t> b(1024, 0);
    for (size_t i = 0; i < 256 && i < tabs.size(); ++i)
        for (int k = 0; k < 4; ++k) b[i * 4 + k] = static_cast<uint8_t>(tabs[i] >> (8 * k));
    return b;
}
} // namespace

EditorSettings ReadEditorSettings(IProfile& p) {
    const char* S = kEditorSection;
    EditorSettings s;
    s.APPTYPE = p.GetInt(S, "APPTYPE", 0);
    s.APPMODE = p.GetInt(S, "APPMODE", 0);
    s.APPXML = p.GetString(S, "APPXML", "http://");
    // Sizes that would divide by zero or overflow the 16-bit fields of the
    // scenario file and the board records are brought into range.
    s.PANELX = std::clamp(p.GetInt(S, "PANELX", 256), 16, kMaxPanelSide);
    s.PANELY = std::clamp(p.GetInt(S, "PANELY", 64), 16, kMaxPanelSide);
    s.MODULEX = p.GetInt(S, "MODULEX", 16);
    s.MODULEY = p.GetInt(S, "MODULEY", 16);
    if (s.MODULEX < 1) s.MODULEX = 16;
    if (s.MODULEY < 1) s.MODULEY = 16;
    s.DOTX = std::max(1, p.GetInt(S, "DOTX", 1));
    s.DOTY = std::max(1, p.GetInt(S, "DOTY", 1));
    s.BOARDLINE = p.GetInt(S, "BOARDLINE", 0);
    s.FIRSTLED = p.GetInt(S, "FIRSTLED", 255);
    s.SECONDLED = p.GetInt(S, "SECONDLED", 65280);
    auto tabs = p.GetBinary(S, "TABPOS");
    // A longer value is accepted too, but just its first 1024 bytes are used.
    if (tabs && tabs->size() >= 1024) {
        s.TABPOS.assign(256, 0);
        for (size_t i = 0; i < 256; ++i)
            s.TABPOS[i] = uint32_t((*tabs)[i * 4]) | uint32_t((*tabs)[i * 4 + 1]) << 8 |
                          uint32_t((*tabs)[i * 4 + 2]) << 16 | uint32_t((*tabs)[i * 4 + 3]) << 24;
    } else {
        s.TABPOS = EditorSettings::DefaultTabs();
        p.WriteBinary(S, "TABPOS", PackTabs(s.TABPOS));
    }
    // A code that is none of the nine board formats reads as RGY.
    const int format = p.GetInt(S, "IMAGEFORMAT", 2);
    // The code is tested as a full int before it is narrowed. Narrowed first, 65544 would turn
    // into 8 and pass as a board format.
    s.IMAGEFORMAT = IsBoardImageFormatCode(format) ? static_cast<uint16_t>(format) : 2;
    s.IMAGEDIR = p.GetString(S, "IMAGEDIR", "C:");
    s.FONTFACE = p.GetString(S, "FONTFACE", "MS Sans Serif");
    s.FONTSTYLE = p.GetString(S, "FONTSTYLE", LoadResString(61530));
    s.FONTSIZE = p.GetString(S, "FONTSIZE", "16");
    s.TEXTCOLOR = p.GetInt(S, "TEXTCOLOR", 255);
    s.BACKCOLOR = p.GetInt(S, "BACKCOLOR", 0);
    s.WAITTIME = p.GetInt(S, "WAITTIME", 1000);
    s.WAITUNIT = p.GetInt(S, "WAITUNIT", 1);
    return s;
}

void WriteEditorSettings(IProfile& p, const EditorSettings& s) {
    const char* S = kEditorSection;
    p.WriteInt(S, "PANELX", s.PANELX);
    p.WriteInt(S, "PANELY", s.PANELY);
    p.WriteInt(S, "MODULEX", s.MODULEX);
    p.WriteInt(S, "MODULEY", s.MODULEY);
    p.WriteInt(S, "DOTX", s.DOTX);
    p.WriteInt(S, "DOTY", s.DOTY);
    p.WriteInt(S, "BOARDLINE", s.BOARDLINE);
    p.WriteInt(S, "IMAGEFORMAT", static_cast<int16_t>(s.IMAGEFORMAT));
    p.WriteString(S, "IMAGEDIR", s.IMAGEDIR);
    p.WriteBinary(S, "TABPOS", PackTabs(s.TABPOS));
    p.WriteString(S, "FONTFACE", s.FONTFACE);
    p.WriteString(S, "FONTSTYLE", s.FONTSTYLE);
    p.WriteString(S, "FONTSIZE", s.FONTSIZE);
    p.WriteInt(S, "TEXTCOLOR", s.TEXTCOLOR);
    p.WriteInt(S, "BACKCOLOR", s.BACKCOLOR);
    p.WriteInt(S, "WAITTIME", s.WAITTIME);
    p.WriteInt(S, "WAITUNIT", s.WAITUNIT);
}

} // namespace orvix
