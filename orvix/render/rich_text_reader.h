// The text entry's RTF reader: the board renderer's own parser, its lines
// turned into the editor's paragraphs of runs, so the editor shows exactly
// what the board will draw. Damaged RTF loads as far as it is sound.
#pragma once

#include "orvix/model/rich_text.h"

#include <string_view>

namespace orvix {

// `defaultColour` is the colour of runs on the automatic colour (index 0).
RichTextDocument ReadRichText(std::string_view rtf, uint32_t defaultColour);

} // namespace orvix
