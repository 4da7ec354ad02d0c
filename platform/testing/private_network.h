// Runs one test of the calling test program again inside a private user
// and network namespace: loopback only, with the ICMP echo group range of
// that namespace opened or left closed. Echo tests so never depend on the
// machine's own setting and never leave loopback.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace orvix::test {

// Set in the child's environment; the child tests run only when it is.
inline constexpr const char* kPrivateNetworkChild = "ORVIX_PING_CHILD";

inline bool InPrivateNetworkChild() { return std::getenv(kPrivateNetworkChild) != nullptr; }

inline bool PrivateNetworkAvailable() {
    return std::system("unshare -rn true >/dev/null 2>&1") == 0 &&
           std::system("unshare -rn sh -c 'ip link set lo up' >/dev/null 2>&1") == 0;
}

// Runs the test `filter` of this program in a new namespace where only the
// caller's own group (0 there) is mapped; `range` is written to the echo
// group range ("0 0" opens it, empty keeps the namespace's closed default).
// The child is root of its namespace and may open raw sockets unless
// `rawSockets` is false (CAP_NET_RAW dropped). The child's exit status.
inline int RunInPrivateNetwork(const std::string& range, const std::string& filter, bool rawSockets = true) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    const std::string path(self, static_cast<size_t>(n));
    const std::string open = range.empty() ? "" : "echo \"" + range + "\" > /proc/sys/net/ipv4/ping_group_range && ";
    const std::string cmd = "unshare -rn sh -c 'ip link set lo up && " + open + kPrivateNetworkChild + "=1 exec " +
                            (rawSockets ? "" : "setpriv --bounding-set=-net_raw ") + "\"" + path +
                            "\" --gtest_filter=" + filter + "' >/dev/null 2>&1";
    return std::system(cmd.c_str());
}

} // namespace orvix::test
