// The registered scenarios of a work folder: scenario files the user has
// put on a list under a shortcut number, kept in the folder's "index.dat"
// (CP949 text: a header of LF lines, then one CR LF line per entry,
// <media src="..." id="..." dscp="..." mdate="...">). Texts are UTF-8 in
// memory. Loading and saving refuse until a folder has been set; saving
// replaces the file only when the new one is complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvix {

enum DirectScenarioStatus : int {
    kEntryNegativeId = 1,
    kEntryDuplicateId = 2,
    kEntryFileMissing = 4,
};

struct DirectScenarioEntry {
    int32_t id = -1;
    int32_t status = 0;  // 0 usable; bits of DirectScenarioStatus, never stored
    std::string description;
    std::string path;
    std::string modified = "00000000000000";  // local time of the file's last write, 14 digits

    bool operator==(const DirectScenarioEntry&) const = default;
};

class CDirectScenarioList {
public:
    static constexpr uint64_t kMaxIndexBytes = 64u << 20;

    CDirectScenarioList();
    virtual ~CDirectScenarioList() = default;

    // Sets the work folder when it exists (a separator is appended).
    bool SetFolder(std::string folder);
    bool CreateIndexFile();
    // Appends the file's entries (creating a missing file) and sorts the
    // whole list by id, keeping the order of equal ids.
    bool Load();
    // Loads from text already in memory (the file's bytes).
    void LoadText(const std::string& cp949);
    // Writes header and entries. False (the old file kept) when no folder
    // is set, an entry holds a text the file cannot carry, or the write
    // fails.
    bool Save();
    // The file's bytes for the present entries.
    std::string SaveText() const;

    int FindFreeId() const;
    int FindById(int id) const;
    static int CompareById(const DirectScenarioEntry& a, const DirectScenarioEntry& b);

    std::vector<DirectScenarioEntry> m_entries;
    std::string m_strFolder;
    std::string m_strFileName = "index.dat";
    std::string m_strIndexPath = "index.dat";
};

// A text the index file can carry as a value: no quotation mark and no
// control character.
bool IsStorableEntryText(const std::string& text);
// The modified-time text of a file ("%04d%02d%02d%02d%02d%02d", local
// time); "" when its status cannot be read.
std::string FileModifiedText(const std::string& path);

} // namespace orvix
