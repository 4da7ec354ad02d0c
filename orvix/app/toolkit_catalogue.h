// The texts that the toolkit draws of its own (its generic windows, tips,
// prompts) in the interface language, from the toolkit's catalogue where
// the system has one for it (Debian's wx3.2-i18n; English otherwise).
#pragma once

namespace orvix {

// `code`: the language's code for message catalogues ("ja"). The names of
// the toolkit's stock buttons stay untranslated: the toolkit takes a button
// whose text equals its stock name in the language for the desktop's stock
// button and shows the desktop's words instead ("TAMAM" for the program's
// "Tamam"), so the program's own button texts would no longer show.
void UseToolkitCatalogue(const char* code);

} // namespace orvix
