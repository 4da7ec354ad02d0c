/*
 * Finds scenario files below a folder and turns a sample folder into a menu tree with command ids.
 * Collect walks the folders in a fixed order, and BuildSampleMenuTree numbers what it finds, one
 * submenu for each direct subfolder with samples. PathOf leads from a chosen id back to the full
 * path.
 */
#include "sample_scenarios.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace orvix {
namespace {

// Symbolic links may make a loop; a sample tree is never this deep.
constexpr int kMaxDepth = 16;

std::string Lower(const std::string& s) {
    std::string out(s);
    // std::tolower is undefined for negative values, so the byte is made unsigned first.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct Entry {
    std::string name;
    fs::path path;
    bool folder = false;
};

// The entries of `folder` in the stable order; "." and ".." never appear.
std::vector<Entry> SortedEntries(const fs::path& folder) {
    std::vector<Entry> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // With error codes, a folder that cannot be read gives no entries instead of throwing.
    for (; !ec && it != end; it.increment(ec)) {
        Entry e;
        e.path = it->path();
        e.name = e.path.filename().string();
        std::error_code sec;
        // A failed query counts as not a folder. Links to folders are followed, hence the depth
        // limit in Collect.
        e.folder = it->is_directory(sec);
        out.push_back(std::move(e));
    }
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        std::string la = Lower(a.name), lb = Lower(b.name);
        // Names that differ only in case are ordered by their exact bytes, so the ids do not
        // depend on the order of the directory listing.
        return la != lb ? la < lb : a.name < b.name;
    });
    return out;
}

bool IsScenarioName(const std::string& name) {
    // A name of just ".orx" is not accepted; something must stand before the extension.
    return name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".orx";
}

void Collect(const fs::path& folder, std::vector<std::string>& list, int depth) {
    if (depth > kMaxDepth) return;
    for (const Entry& e : SortedEntries(folder)) {
        if (e.folder) {
            Collect(e.path, list, depth + 1);
        } else if (IsScenarioName(e.name)) {
            list.push_back(e.path.string());
        }
    }
}

} // namespace

bool FindScenarioFiles(const std::string& folder, std::vector<std::string>& list) {
    Collect(fs::path(folder), list, 0);
    return true;
}

SampleMenuTree BuildSampleMenuTree(const std::string& sampleDir) {
    SampleMenuTree tree;
    int next = kFirstSampleId;
    for (const Entry& e : SortedEntries(fs::path(sampleDir))) {
        // Files lying directly in the sample folder get no menu entry.
        if (!e.folder) continue;
        std::vector<std::string> paths;
        FindScenarioFiles(e.path.string(), paths);
        SampleFolder sub;
        sub.title = e.name;
        for (auto& p : paths) {
            if (next > kLastSampleId) break;  // beyond the command range
            // The menu names a sample by where it lies in the sample
            // folder; the full path stays behind the id.
            std::string label = fs::path(p).lexically_relative(fs::path(sampleDir)).generic_string();
            // A path with no relative form, or one leading out of the sample folder, is labelled
            // in full; p is copied here before it is moved below.
            if (label.empty() || label.starts_with("..")) label = p;
            sub.entries.push_back({next++, std::move(p), std::move(label)});
        }
        if (!sub.entries.empty()) tree.folders.push_back(std::move(sub));
    }
    // Ids are handed out without gaps, which lets PathOf reject others by range.
    tree.count = next - kFirstSampleId;
    return tree;
}

std::string SampleMenuTree::PathOf(int id) const {
    if (id < kFirstSampleId || id >= kFirstSampleId + count) return {};
    for (const auto& f : folders)
        for (const auto& e : f.entries)
            if (e.id == id) return e.path;
    return {};
}

} // namespace orvix
