// The peak-memory helper of the tests charges a child with what its work
// takes, not with what the parent held at the fork, and still catches a
// child that really takes more than a limit.
#include "platform/testing/child_peak.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstddef>
#include <memory>

namespace {

// Allocates `mib` MiB and writes every page, so all of it is resident.
int Touch(size_t mib) {
    const size_t size = mib << 20;
    std::unique_ptr<char[]> block(new char[size]);
    volatile char* bytes = block.get();
    for (size_t at = 0; at < size; at += 4096) bytes[at] = 1;
    return bytes[size - 4096] == 1 ? 0 : 9;
}

}  // namespace

TEST(ChildPeak, ChargesTheWorkOnlyAndCatchesRealGrowth) {
    // The parent holds 160 MiB, all resident, while the children run.
    const size_t heldSize = size_t(160) << 20;
    std::unique_ptr<char[]> held(new char[heldSize]);
    for (size_t at = 0; at < heldSize; at += 4096) held[at] = 2;

    constexpr long kLimitKb = 64 * 1024;
    struct Case {
        const char* what;
        int (*work)();
        bool writeHeld;  // write over every page the parent holds first
        int exitCode;
        bool overLimit;
    } cases[] = {
        {"nothing", [] { return 0; }, false, 0, false},
        {"a few MiB", [] { return Touch(4); }, false, 0, false},
        {"the parent's pages written over", [] { return 0; }, true, 0, false},
        {"96 MiB", [] { return Touch(96); }, false, 0, true},
        {"an exit code", [] { return 7; }, false, 7, false},
    };
    for (const Case& c : cases) {
        const orvix::test::ChildPeak peak = orvix::test::ChildPeakGrowth([&] {
            // Writing the inherited pages copies them, yet the child was
            // resident in them from the start.
            if (c.writeHeld)
                for (size_t at = 0; at < heldSize; at += 4096) held[at] = 3;
            return c.work();
        });
        EXPECT_EQ(peak.ExitCode(), c.exitCode) << c.what;
        EXPECT_EQ(peak.growthKb >= kLimitKb, c.overLimit) << c.what << " " << peak.growthKb << " KiB";
        if (c.overLimit) {
            // The child's peak may trail what it touched by a little: the
            // kernel adds each thread's resident pages to the figure in
            // batches (64 pages), and on a machine short of memory it may
            // drop a few clean pages of the program while the work runs.
            // A helper that missed the growth would report next to
            // nothing, or what was left after the work freed its block.
            constexpr long kSlackKb = 4 * 1024;
            EXPECT_GE(peak.growthKb, 96 * 1024 - kSlackKb) << c.what;
        }
    }
    EXPECT_EQ(held[heldSize - 4096], 2);  // the children's writes were their own

    // A child that dies before its report leaves no figure that could pass.
    const orvix::test::ChildPeak killed = orvix::test::ChildPeakGrowth([] {
        std::raise(SIGKILL);
        return 0;
    });
    EXPECT_FALSE(killed.Succeeded());
    EXPECT_EQ(killed.growthKb, LONG_MAX);
}
