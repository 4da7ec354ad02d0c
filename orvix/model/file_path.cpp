/*
 * Splits a path as plain text and asks the system about it. The text methods share NameStart as
 * their one cut point, so folder plus file name gives back the held path exactly. The methods that
 * touch the disk first turn the separators with ToNative, on a copy.
 */
#include "file_path.h"

#include <sys/stat.h>

namespace orvix {

size_t CFilePath::NameStart() const {
    size_t sep = m_path.find_last_of("/\\");
    // A separator wins over the drive test: "C:\a.bmp" is cut at 3, "C:a.bmp" at 2.
    if (sep != std::string::npos) return sep + 1;
    // "C:name": the name follows the drive.
    if (m_path.size() >= 2 && m_path[1] == ':' &&
        ((m_path[0] >= 'A' && m_path[0] <= 'Z') || (m_path[0] >= 'a' && m_path[0] <= 'z')))
        return 2;
    return 0;
}

std::string CFilePath::GetFileName() const { return m_path.substr(NameStart()); }

std::string CFilePath::GetFolder() const { return m_path.substr(0, NameStart()); }

std::string CFilePath::GetExtension() const {
    std::string name = GetFileName();
    // Searching the name alone keeps a dot in a folder from counting: "v1.2/readme" has no
    // extension.
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string CFilePath::GetTitle() const {
    std::string name = GetFileName();
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string CFilePath::ToNative(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

bool CFilePath::FolderExists() const {
    if (m_path.empty()) return false;
    std::string p = ToNative(m_path);
    bool wantFolder = p.back() == '/';
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0) return false;
    return wantFolder ? S_ISDIR(st.st_mode) : true;
}

bool CFilePath::FileExists() const {
    if (m_path.empty()) return false;
    std::string p = ToNative(m_path);
    if (p.back() == '/') return false;
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CFilePath::MakeFolder(std::string path) {
    path = ToNative(path);
    // The root "/" becomes empty here and is refused below.
    if (!path.empty() && path.back() == '/') path.pop_back();
    if (path.empty()) return false;
    return ::mkdir(path.c_str(), 0777) == 0;
}

} // namespace orvix
