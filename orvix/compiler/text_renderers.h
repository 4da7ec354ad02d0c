// The compile's text rendering as the program does it: rich texts and texts
// through the rich-text renderer, character lines through the
// character-line renderer.
#pragma once

#include "orvix/compiler/compile_render.h"

namespace orvix {

class RenderingTextRenderer final : public ICompileTextRenderer {
public:
    bool RenderText(const TextRenderJob& job, Picture& out) override;
    bool RenderCharLine(const CharLineJob& job, Picture& out) override;
};

} // namespace orvix
