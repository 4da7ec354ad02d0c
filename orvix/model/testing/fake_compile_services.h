// Test fake of the board data compiler as the board link sees it.
#pragma once

#include "../compile_services.h"

namespace orvix::test {

// Records the compile and split requests a test provokes and answers them from fields the test
// sets beforehand, so no scenario file is read. A compile empties the inherited transfer list even
// when compileOk makes it report failure.
class FakeCompileServices final : public ICompileServices, public CompileMembers {
public:
    bool CompileScenario(std::string path, int imageFormat) override {
        compiled.push_back({path, imageFormat});
        m_transferFiles.clear();
        return compileOk;
    }
    int SplitScenarioChunks(std::vector<ChunkRecord>& records, const std::string& path,
                            int* totalSize) override {
        split.push_back(path);
        records = chunks;
        // A caller may pass null here. The size is independent of the returned block sum.
        if (totalSize) *totalSize = containerSize;
        int total = 0;
        for (const auto& r : chunks) total += static_cast<int>(r.blocks);
        return total;
    }
    CompileMembers& CompileData() override { return *this; }

    struct Call {
        std::string path;
        int imageFormat = 0;
    };
    std::vector<Call> compiled;
    std::vector<std::string> split;
    std::vector<ChunkRecord> chunks;
    int containerSize = 0;
    bool compileOk = true;
};

} // namespace orvix::test
