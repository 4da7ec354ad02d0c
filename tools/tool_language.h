// The language a console tool speaks: the interface language the user chose
// in the program's profile, else the one of the environment's locale
// (LC_ALL, LC_MESSAGES, LANG), the same choice the program makes at its
// start. One language for the whole run: every text of the text table the
// tool prints (the reasons of a failure, the result of each board) is in it.
#pragma once

#include "orvix/model/language_choice.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"

#include <cstdio>
#include <string>

namespace tool_language {

// Makes the run's language active. The profile is only read, never written.
// False, having said why on stderr, when its module does not load: the
// tool then ends rather than speak two languages.
inline bool UseConsoleLanguage(const char* tool) {
    using namespace orvix;
    UseBuiltinResources(OrvixBuiltinResources());
    const auto profile = MakeFileProfile(ProfileFilePath("Orvix"));
    const LanguageChoice choice = ChooseLanguage(profile->GetInt("Language", "language", LANGUAGE_UNSET),
                                                 profile->GetString("Settings", "Resource", ""),
                                                 SystemDefaultLanguageId());
    if (choice.library.empty() || LoadResourceModule(choice.library)) return true;
    std::fprintf(stderr, "%s: %s Load Error\n", tool, choice.library.c_str());
    return false;
}

} // namespace tool_language
