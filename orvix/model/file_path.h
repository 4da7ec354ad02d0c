// A path taken apart: file name, title, extension; exact existence tests;
// creating one folder. Paths from files and settings may use '\' (Windows
// made) or '/'; both separate folders here.
#pragma once

#include <string>

namespace orvix {

class CFilePath {
public:
    explicit CFilePath(std::string path = {}) : m_path(std::move(path)) {}
    virtual ~CFilePath() = default;

    void SetPath(std::string path) { m_path = std::move(path); }
    const std::string& GetPath() const { return m_path; }

    // Everything after the last separator (or after a drive "X:").
    std::string GetFileName() const;
    // The file name without its extension.
    std::string GetTitle() const;
    // The extension with its dot; "" when the file name has none.
    std::string GetExtension() const;
    // The folder part, with its trailing separator ("" when there is none).
    std::string GetFolder() const;

    // True when exactly the held path exists: a file or a folder; a path
    // ending in a separator must be a folder. Never a prefix match ("a.bmp"
    // is not found through "a.bmp.old").
    bool FolderExists() const;
    // True when the held path is an existing regular file.
    bool FileExists() const;

    // Creates the one folder `path` (one trailing separator is ignored).
    // False when it already exists, its parent is missing, or on any other
    // failure; never creates parents.
    static bool MakeFolder(std::string path);

    // The path with every '\' turned into '/', as the system opens it.
    static std::string ToNative(const std::string& path);

private:
    size_t NameStart() const;
    std::string m_path;
};

} // namespace orvix
