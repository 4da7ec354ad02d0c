/*
 * Holds the program's texts in finished, unchanging modules and answers lookups from the one that
 * is active. A module is built completely before its pointer is swapped in under the mutex, so a
 * failed load leaves the earlier one in use. Lookups copy the shared pointer under the lock and
 * search outside it, so a language switch cannot free a map that is being searched.
 */
#include "resources.h"

#include "byte_io.h"
#include "file_io.h"
#include "program_paths.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace orvix {
namespace {

// Guards the pointer only; a module is const once published and needs no lock of its own.
std::mutex g_resMutex;
std::shared_ptr<const ResourceModule> g_active;

// Returns a copy, because the local pointer may be the module's last owner once another thread has
// switched languages.
std::string Lookup(ResKind kind, uint32_t id) {
    std::shared_ptr<const ResourceModule> m;
    {
        std::lock_guard lock(g_resMutex);
        m = g_active;
    }
    if (!m) return {};
    const std::string* t = m->Find(kind, id);
    return t ? *t : std::string();
}

void Activate(std::shared_ptr<const ResourceModule> m) {
    std::lock_guard lock(g_resMutex);
    g_active = std::move(m);
}

} // namespace

std::shared_ptr<const ResourceModule> ResourceModule::LoadFile(const std::string& path) {
    // Far beyond the texts of any program; a larger file is not a module.
    constexpr uint64_t kMaxModuleBytes = uint64_t(64) << 20;
    std::vector<uint8_t> data;
    if (!ReadWholeFile(path, data, kMaxModuleBytes)) return nullptr;
    ByteReader r(data);
    char magic[8];
    r.bytes(magic, 8);
    if (!r.ok() || std::memcmp(magic, "ORVXRES1", 8) != 0) return nullptr;
    // An entry's fixed part is 1 + 3 + 4 + 4 = 12 bytes, so 120 remaining bytes allow a count of
    // at most 10.
    uint32_t count = r.u32();
    // Each entry takes at least 12 bytes: refuse counts the file cannot hold.
    if (!r.ok() || count > r.remaining() / 12) return nullptr;
    auto m = std::make_shared<ResourceModule>();
    for (uint32_t n = 0; n < count; ++n) {
        uint8_t kind = r.u8();
        r.skip(3);
        uint32_t id = r.u32();
        uint32_t len = r.u32();
        // The length comes from the file, so it is checked before a view of that size is taken.
        if (!r.has(len)) return nullptr;
        auto text = r.view(len);
        if (kind < 1 || kind > 4) return nullptr;
        // A repeated kind and id replaces the earlier text.
        m->m_texts[{static_cast<ResKind>(kind), id}] = std::string(text.begin(), text.end());
    }
    // Leftover bytes mean that count and content disagree, and the whole file is refused.
    if (!r.ok() || r.remaining() != 0) return nullptr;
    m->m_name = path;
    return m;
}

std::shared_ptr<const ResourceModule> ResourceModule::FromTable(std::span<const ResourceEntry> entries,
                                                                std::string name) {
    auto m = std::make_shared<ResourceModule>();
    // A null text is stored as "", so Find returns a pointer to an empty string for it, not
    // nullptr.
    for (const auto& e : entries) m->m_texts[{e.kind, e.id}] = e.text ? e.text : "";
    m->m_name = std::move(name);
    return m;
}

// The pointer stays valid only while the module lives.
const std::string* ResourceModule::Find(ResKind kind, uint32_t id) const {
    auto it = m_texts.find({kind, id});
    return it == m_texts.end() ? nullptr : &it->second;
}

void UseBuiltinResources(std::span<const ResourceEntry> entries) {
    // The empty name makes ActiveResourceModuleName give the same answer for the built-in table as
    // for no module.
    Activate(ResourceModule::FromTable(entries, ""));
}

bool LoadResourceModule(const std::string& libraryName) {
    std::string path = FindAsset(libraryName);
    if (path.empty()) return false;
    auto m = ResourceModule::LoadFile(path);
    if (!m) return false;
    Activate(std::move(m));
    return true;
}

std::string ActiveResourceModuleName() {
    std::lock_guard lock(g_resMutex);
    return g_active ? g_active->Name() : std::string();
}

std::string LoadResString(unsigned id) { return Lookup(ResKind::String, id); }
std::string LoadMenuText(unsigned commandId) { return Lookup(ResKind::Menu, commandId); }
std::string LoadToolbarText(unsigned commandId) { return Lookup(ResKind::Toolbar, commandId); }
// Both ids are packed into one key: dialog 100, control 5 gives 100 * 65536 + 5 = 6553605.
std::string LoadDialogText(unsigned dialogId, unsigned controlId) {
    return Lookup(ResKind::Dialog, DialogTextId(dialogId, controlId));
}

} // namespace orvix
