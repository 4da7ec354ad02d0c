// The texts that the toolkit draws of its own (its generic windows, tips,
// prompts) in the interface language, from the toolkit's catalogue where
// the system has one for it (Debian's wx3.2-i18n; English otherwise).
#pragma once

#include <string>

namespace orvix {

// `code`: the language's code for message catalogues ("ja"). The names of
// the toolkit's stock buttons stay untranslated: the toolkit takes a button
// whose text equals its stock name in the language for the desktop's stock
// button and shows the desktop's words instead ("TAMAM" for the program's
// "Tamam"), so the program's own button texts would no longer show.
void UseToolkitCatalogue(const char* code);

// The unit of the size texts the toolkit's file dialogs show ("336
// bytes"), where the system's catalogue for `code` lacks it while it
// translates the rest: `unit` ("バイト") fills the gap, from a catalogue
// kept in `folder` (a private folder of the program's; the system's stays
// as it is). Called after the interface locale is set; true when the gap
// was there and is filled.
bool FillToolkitSizeUnit(const char* code, const std::string& unit, const std::string& folder);

// The Cancel of the desktop's own dialogs (the file and colour choosers)
// in the program's word for it, where the system's catalogue for `code` has
// another ("İptal Et" beside the program's "İptal"): the word `cancel`
// ("&İptal") comes first, from a catalogue kept in `folder`, the system's
// catalogue after it. True when it is in place.
bool UseProgramCancelWord(const char* code, const std::string& cancel, const std::string& folder);

} // namespace orvix
