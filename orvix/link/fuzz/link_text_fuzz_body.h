// What the fuzzer and the corpus replay do with one input: every text rule
// of the connection and its controls (report headings from a language
// module, port names from the device list and the profile, typed
// addresses, time-outs and numbers, log lines, progress texts).
#pragma once

#include "orvix/link/link_settings.h"
#include "orvix/model/control_rules.h"
#include "platform/serial_ports.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvix {

inline size_t FuzzLinkTextInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t total = 0;
    for (const ColumnHeading& c : ParseHeadings(text)) total += c.label.size() + static_cast<size_t>(c.width > 0);
    total += static_cast<size_t>(PortNumberOfName(text));
    if (auto a = ParseIpv4(text)) total += FormatIpv4(*a).size();
    if (auto t = ParseReplyTimeout(text)) total += static_cast<size_t>(*t);
    total += DialCharactersOnly(text).size();
    total += ClipUtf8(text, kProgressTextMax).size();
    LogLineStore store(4);
    for (size_t i = 0; i < 6; ++i)
        store.Add(MakeLogLine(size ? data[0] : 0, size > 1 ? data[1] : 1, text, (i & 1) != 0));
    total += store.Size();
    std::vector<std::string> chosen;
    AddChosenPort(chosen, text);
    return total + chosen.size();
}

} // namespace orvix
