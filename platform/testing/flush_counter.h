// Counts the flushes to the disk that the file functions make, per file or
// folder, and per file system for a flush of a whole one. A file is known by its identity (device and inode), so one flushed
// under a temporary name counts for the name it takes afterwards. One
// counter at a time; it watches from its construction to its end.
#pragma once

#include "platform/file_io.h"

#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace orvix::test {

class FlushCounter {
public:
    FlushCounter() {
        Current() = this;
        SetFlushGate(&Count);
    }
    ~FlushCounter() {
        SetFlushGate(nullptr);
        Current() = nullptr;
    }
    FlushCounter(const FlushCounter&) = delete;
    FlushCounter& operator=(const FlushCounter&) = delete;

    // The flushes of the file or folder now at `path` (0 when none is there).
    int Of(const std::string& path) const {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return 0;
        std::lock_guard<std::mutex> lock(m_lock);
        const auto it = m_counts.find({st.st_dev, st.st_ino});
        return it == m_counts.end() ? 0 : it->second;
    }
    // The flushes that made the file now at `path` durable: its own, and
    // those of the whole file system it is on.
    int Durable(const std::string& path) const {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return 0;
        std::lock_guard<std::mutex> lock(m_lock);
        const auto it = m_counts.find({st.st_dev, st.st_ino});
        const auto fs = m_fileSystems.find(st.st_dev);
        return (it == m_counts.end() ? 0 : it->second) + (fs == m_fileSystems.end() ? 0 : fs->second);
    }
    // Flushes of whole file systems.
    int FileSystems() const {
        std::lock_guard<std::mutex> lock(m_lock);
        int total = 0;
        for (const auto& [device, count] : m_fileSystems) total += count;
        return total;
    }
    // Every flush seen, of files, folders and file systems.
    int Total() const {
        std::lock_guard<std::mutex> lock(m_lock);
        int total = 0;
        for (const auto& [file, count] : m_counts) total += count;
        for (const auto& [device, count] : m_fileSystems) total += count;
        return total;
    }
    // Every file and folder flushed, with its count.
    std::map<std::pair<dev_t, ino_t>, int> Counts() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_counts;
    }

private:
    static FlushCounter*& Current() {
        static FlushCounter* current = nullptr;
        return current;
    }
    static bool Count(int fd, FlushScope scope) {
        struct stat st {};
        FlushCounter* self = Current();
        if (self && ::fstat(fd, &st) == 0) {
            std::lock_guard<std::mutex> lock(self->m_lock);
            if (scope == FlushScope::FileSystem) ++self->m_fileSystems[st.st_dev];
            else ++self->m_counts[{st.st_dev, st.st_ino}];
        }
        return true;
    }

    mutable std::mutex m_lock;
    std::map<std::pair<dev_t, ino_t>, int> m_counts;
    std::map<dev_t, int> m_fileSystems;
};

} // namespace orvix::test
