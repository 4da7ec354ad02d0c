// The embedded files of a scenario that was read, handed back to the
// writer: lets a fuzz target write a file it read and compare.
#pragma once

#include <span>

#include "orvix/files/scenario_file.h"

namespace orvix::fuzz {

class StoredResources : public IResourceSource {
public:
    StoredResources(const ParsedScenario& parsed, std::span<const uint8_t> file) : m_parsed(parsed), m_file(file) {}
    bool Load(const ResourceKey& key, EmbeddedResource& out) override {
        for (size_t i = 0; i < m_parsed.keys.size() && i < m_parsed.resources.size(); ++i) {
            const StoredResource& res = m_parsed.resources[i];
            if (m_parsed.keys[i].path != key.path || !res.present) continue;
            out.width = res.header.width;
            out.height = res.header.height;
            const auto bytes = m_file.subspan(res.dataOffset, res.header.dataSize);
            out.data.assign(bytes.begin(), bytes.end());
            return true;
        }
        return false;
    }

private:
    const ParsedScenario& m_parsed;
    std::span<const uint8_t> m_file;
};

}  // namespace orvix::fuzz
