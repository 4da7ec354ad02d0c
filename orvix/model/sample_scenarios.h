// The Sample menu: one sub-menu per folder of the sample folder, listing the
// scenario files found in it and below it. Command ids run from 10000; the
// frame's command range ends at 11000, so at most 1001 entries are listed.
//
// Entries are listed in a stable order (names compared without case, then
// byte by byte) rather than the file system's, so the ids do not change
// between runs of the same installation.
#pragma once

#include <string>
#include <vector>

namespace orvix {

inline constexpr int kFirstSampleId = 10000;
inline constexpr int kLastSampleId = 11000;

struct SampleEntry {
    int id = 0;
    std::string path;   // full path of the scenario file
    std::string label;  // the menu's text: the path below the sample folder
};

struct SampleFolder {
    std::string title;  // the folder's name
    std::vector<SampleEntry> entries;
};

struct SampleMenuTree {
    std::vector<SampleFolder> folders;  // folders without scenarios left out
    int count = 0;                      // CMainFrame::m_nSampleCount
    // The path of a command id; "" when the id is not a sample entry.
    std::string PathOf(int id) const;
};

// Appends the full path of every "*.orx" file (extension without regard to
// case) in `folder` and its sub-folders to `list`, in the stable order.
// Always true.
bool FindScenarioFiles(const std::string& folder, std::vector<std::string>& list);

// The tree of `sampleDir`: plain files directly inside it are ignored.
// A missing folder gives an empty tree.
SampleMenuTree BuildSampleMenuTree(const std::string& sampleDir);

} // namespace orvix
