// The ping verb over any prober with the calls of IcmpPing (Init, Echo,
// LastError): the tool runs it with the program's pinger, and a prober that
// hears nothing stands in for a network where nothing answers, which no
// machine can be relied on to have.
#pragma once

#include "orvix/link/net_frames.h"
#include "platform/icmp_ping.h"
#include "tools/tool_language.h"

#include <cstdio>
#include <string>

namespace orvix::tool_ping {

// `count` echoes of `size` bytes to `host`, a line each on `out`: a reply,
// or no reply with the host and the reason. A prober that may not send at
// all (no ICMP socket for this user) says so once on `err`, naming the
// host. Exit status 0 when every echo was answered, else 1.
template <class Prober>
int RunPing(Prober& ping, const std::string& host, long count, long size, std::FILE* out, std::FILE* err) {
    using tool_language::Line;
    using tool_language::Say;
    if (!ping.Init()) {
        std::fprintf(err, "%s: %s\n", host.c_str(), ping.LastError().c_str());
        return 1;
    }
    int answered = 0;
    for (long i = 0; i < count; ++i) {
        PingRequest r;
        r.target = host;
        r.size = static_cast<uint8_t>(size);
        r.timeoutMs = 2000;
        if (ping.Echo(r)) {
            ++answered;
            std::fprintf(out, "%s\n", Say(Line::PingReply, {Ipv4Text(r.replyAddress), size, r.roundTripMs}).c_str());
        } else {
            std::fprintf(out, "%s\n", Say(Line::PingNoReply, {host, ping.LastError()}).c_str());
        }
    }
    return answered == count ? 0 : 1;
}

} // namespace orvix::tool_ping
