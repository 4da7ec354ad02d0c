/*
 * Hands out one process-wide profile: the installed one, or an in-memory store built on first use
 * while none is installed.
 */
#include "profile.h"
#include "profile_map.h"

namespace orvix {
namespace {

class MemoryProfile final : public detail::MapProfile {};

} // namespace

std::unique_ptr<IProfile> MakeMemoryProfile() { return std::make_unique<MemoryProfile>(); }

namespace {
IProfile& DefaultProfile() {
    static std::unique_ptr<IProfile> p = MakeMemoryProfile();
    return *p;
}
// Not owned: an installed profile must outlive its use here.
IProfile* g_profile = nullptr;
} // namespace

IProfile& Profile() { return g_profile ? *g_profile : DefaultProfile(); }

IProfile* SetProfile(IProfile* profile) {
    IProfile* previous = g_profile;
    g_profile = profile;
    return previous;
}

} // namespace orvix
