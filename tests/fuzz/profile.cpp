// The profile file: any file reads whole, in part (the lines that read) or
// as an empty one; values written into it (any bytes, any text) survive a
// save and a fresh read, whatever else the file held.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "tests/fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    fuzz::InputTaker in(data, size);
    const auto binary = in.Bytes(256);
    const auto textBytes = in.Bytes(256);
    const std::string text(textBytes.begin(), textBytes.end());
    const int number = static_cast<int>(in.U32());
    const auto fileBytes = in.Rest();

    const auto& scratch = fuzz::Scratch();
    scratch.Clear();
    const std::string path = scratch.Write("Orvix.profile", fileBytes);
    {
        auto profile = MakeFileProfile(path);
        for (const char* section : {"COM", "NETWORK", "GLOBAL", "Recent File List", ""}) {
            for (const char* key : {"Port", "File1", "language", ""}) {
                (void)profile->GetInt(section, key, 7);
                (void)profile->GetString(section, key, "d");
                (void)profile->GetBinary(section, key);
                (void)profile->HasKey(section, key);
            }
        }
        const bool wroteBinary = profile->WriteBinary("FUZZ", "bin", std::vector<uint8_t>(binary.begin(), binary.end()));
        const bool wroteText = profile->WriteString("FUZZ", "text", text);
        const bool wroteNumber = profile->WriteInt("FUZZ", "num", number);
        if (!profile->Flush()) return 0;
        auto again = MakeFileProfile(path);
        if (wroteBinary && again->GetBinary("FUZZ", "bin") != std::vector<uint8_t>(binary.begin(), binary.end()))
            std::abort();
        if (wroteText && again->GetString("FUZZ", "text", "<none>") != text) std::abort();
        if (wroteNumber && again->GetInt("FUZZ", "num", 0) != number) std::abort();
    }
    return 0;
}
