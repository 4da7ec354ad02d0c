#include "orvix/files/pasted_copies.h"

#include "orvix/model/file_path.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <unistd.h>

namespace fs = std::filesystem;

namespace orvix {

bool IsAnotherCopysTempFolder(const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    const std::string name = fs::path(f).filename().string();
    const std::string stem = "orvix-";
    if (name.compare(0, stem.size(), stem) != 0) return false;
    const size_t dash = name.find('-', stem.size());
    if (dash == std::string::npos || dash == stem.size() || name.size() - dash - 1 != 6) return false;
    const std::string digits = name.substr(stem.size(), dash - stem.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    return digits != std::to_string(::getpid());
}

namespace {

// A free name in `folder` for a copy of `from`: its own name first, then
// numbered ones; the copy is made without ever writing over a file.
bool CopyInto(const fs::path& from, const std::string& folder, std::string& made) {
    const std::string stem = from.stem().string(), ext = from.extension().string();
    for (int n = 0; n < 1000; ++n) {
        const fs::path to = fs::path(folder) / (n == 0 ? stem + ext : stem + "-" + std::to_string(n) + ext);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(to, ec))) continue;
        if (!fs::copy_file(from, to, fs::copy_options::none, ec) || ec) {
            if (ec == std::errc::file_exists) continue;
            return false;
        }
        made = to.string();
        return true;
    }
    return false;
}

} // namespace

std::vector<std::string> TakePastedCopies(std::vector<ScenarioItem>& items, const std::string& ownFolder) {
    std::vector<std::string> failed;
    if (ownFolder.empty()) return failed;
    // What each taken file was named before, to put back if one fails.
    std::vector<std::pair<std::string*, std::string>> taken;
    auto take = [&](std::string& itemPath) {
        if (itemPath.empty()) return;
        const fs::path local = CFilePath::ToNative(Cp949ToUtf8(itemPath));
        if (!IsAnotherCopysTempFolder(local.parent_path().string())) return;
        std::string made;
        std::error_code ec;
        if (!fs::is_regular_file(local, ec) || !CopyInto(local, ownFolder, made)) {
            failed.push_back(itemPath);
            return;
        }
        taken.emplace_back(&itemPath, itemPath);
        itemPath = Utf8ToCp949(made);
    };
    for (ScenarioItem& item : items) {
        switch (item.type) {
        case ITEM_IMAGE:
        case ITEM_ANIMATION:
        case ITEM_TEXT:
        case ITEM_RTF:
            for (auto& image : item.images) take(image.path);
            break;
        case ITEM_MOVIE:
            take(item.tail.moviePath);
            break;
        default:
            break;
        }
    }
    // An item pasted without one of its files would be half-made: none is
    // pasted, and no copy is left behind in this copy's folder.
    if (!failed.empty()) {
        for (auto& [path, before] : taken) {
            std::error_code ec;
            fs::remove(CFilePath::ToNative(Cp949ToUtf8(*path)), ec);
            *path = before;
        }
    }
    return failed;
}

} // namespace orvix
