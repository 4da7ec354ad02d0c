// Resource modules: the program's texts by numeric id (string table, menu,
// toolbar and dialog texts). The program's own Korean resources are built
// into it; every further language is a module file in the Lang folder,
// named as the profile and the start-up name it ("Lang\OrvixEng.dll").
//
// Module file format (little-endian), written by resources/build_resources.py:
//   8 bytes  "ORVXRES1"
//   u32      number of entries
//   entries, sorted by kind then id:
//     u8 kind (ResKind), 3 zero bytes, u32 id, u32 text length, UTF-8 text
// Dialog entries use id = dialog id << 16 | control id (control 0: caption).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace orvix {

enum class ResKind : uint8_t { String = 1, Menu = 2, Toolbar = 3, Dialog = 4 };

// One entry of a built-in table (generated code).
struct ResourceEntry {
    ResKind kind;
    uint32_t id;
    const char* text;  // UTF-8
};

constexpr uint32_t DialogTextId(unsigned dialogId, unsigned controlId) {
    return (static_cast<uint32_t>(dialogId) << 16) | (controlId & 0xFFFF);
}

// The texts of one module.
class ResourceModule {
public:
    // Reads a module file; nullptr when it is missing or not a valid module.
    static std::shared_ptr<const ResourceModule> LoadFile(const std::string& path);
    static std::shared_ptr<const ResourceModule> FromTable(std::span<const ResourceEntry> entries,
                                                           std::string name);
    // The text, or nullptr when the module has none for that id.
    const std::string* Find(ResKind kind, uint32_t id) const;
    const std::string& Name() const { return m_name; }
    size_t Size() const { return m_texts.size(); }

private:
    std::map<std::pair<ResKind, uint32_t>, std::string> m_texts;
    std::string m_name;
};

// Makes the built-in table the active module (the program's own resources).
void UseBuiltinResources(std::span<const ResourceEntry> entries);
// Loads the language module named `libraryName` ("Lang\OrvixEng.dll"; either
// separator, any case) from the asset folder and makes it active. False, with
// the active module unchanged, when it is missing or damaged.
bool LoadResourceModule(const std::string& libraryName);
// The active module's name ("" when none is loaded).
std::string ActiveResourceModuleName();

// Texts of the active module, UTF-8; "" when it has no such entry.
std::string LoadResString(unsigned id);
std::string LoadMenuText(unsigned commandId);
std::string LoadToolbarText(unsigned commandId);
std::string LoadDialogText(unsigned dialogId, unsigned controlId);

} // namespace orvix
