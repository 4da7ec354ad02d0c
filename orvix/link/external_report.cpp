/*
 * Turns the result of an external-information fetch into log lines and runs the receive-mode send
 * with its messages. The log side works only on its arguments: the fetch result picks an error, a
 * price list or, by application type, a block of values, and the texts pass through helpers that
 * fix encoding, line breaks and passwords. The send side reads the board first, because the
 * application type found there decides whether the mode is just stored, sent to the targets or
 * turned down. Storing is left to the caller's callback.
 */
#include "external_report.h"

#include "platform/resources.h"
#include "platform/text_encoding.h"
#include "platform/ui_services.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <cstdio>

namespace orvix {

int LogTextColourIndex(int kind) {
    switch (kind) {
    case LOG_ERROR: return 10;
    case LOG_GOOD: return 3;
    case LOG_INFO: return 13;
    default: return 0;
    }
}

std::string LogSeparator() { return std::string(110, '-'); }

namespace {

// Formats into a fixed buffer, so a result is cut at 1023 characters. One trailing line feed is
// dropped before the other breaks become blanks; without that step, the formats ending in \n would
// leave a blank at the end of their lines.
std::string Format(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    std::string s(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    // A line of the log is one line: its breaks show as blanks.
    for (char& c : s) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return s;
}

// A board field's bytes as shown: UTF-8 when they are, else CP949.
std::string Shown(const std::string& bytes) {
    // The round trip is the test: bytes that come back unchanged from CP949 to UTF-8 and back are
    // shown converted, and the rest are passed on as they are. Plain ASCII reads the same either
    // way.
    std::string u = Cp949ToUtf8(bytes);
    return Utf8ToCp949(u) == bytes ? u : bytes;
}

std::string DeptName(const ExtDeptRecord& d) {
    // The name field need not end in a zero byte: a name that fills it is bounded by the field's
    // size.
    const char* p = reinterpret_cast<const char*>(d.name.data());
    return Cp949ToUtf8(std::string(p, strnlen(p, d.name.size())));
}

// The address as shown: a password in it is masked.
std::string ShownAddress(const std::string& site) {
    const size_t scheme = site.find("://");
    if (scheme == std::string::npos) return site;
    const size_t hostStart = scheme + 3;
    const size_t at = site.find('@', hostStart);
    const size_t slash = site.find('/', hostStart);
    // An @ behind the first slash belongs to the path, not to a login, so such an address is shown
    // unchanged.
    if (at == std::string::npos || (slash != std::string::npos && slash < at)) return site;
    const size_t colon = site.find(':', hostStart);
    // A colon behind the @ introduces a port, so there is no password to hide. Otherwise
    // user:pw@host becomes user:***@host, with the user name still readable.
    if (colon == std::string::npos || colon > at) return site;
    return site.substr(0, colon + 1) + "***" + site.substr(at);
}

std::string T(unsigned id) { return LoadResString(id); }

} // namespace

std::string WindDisplayText(std::string_view slot) {
    // The text ends at the first zero byte or after 16 bytes, whichever comes first. As the loop
    // takes whole groups of three, a full slot gives at most five syllables and its sixteenth byte
    // is ignored.
    slot = slot.substr(0, std::min<size_t>(slot.find('\0'), 16));
    std::string out;
    for (size_t i = 0; i + 3 <= slot.size(); i += 3) {
        std::string_view g = slot.substr(i, 3);
        if (g == "\xEB\x82\xA8") out += LoadResString(IDS_EXT_WIND_SOUTH);
        else if (g == "\xEB\xB6\x81") out += LoadResString(IDS_EXT_WIND_NORTH);
        else if (g == "\xEC\x84\x9C") out += LoadResString(IDS_EXT_WIND_WEST);
        else out += LoadResString(IDS_EXT_WIND_EAST);
    }
    return out;
}

// Failures return a single error line, and a price result is listed whatever the application type.
// Other results are laid out by appType; a type without a case gives an empty log. Callers must
// therefore not expect at least one line.
std::vector<ExtLogLine> ExternalTestLog(int result, int appType, const std::string& site, const ExternalValues& v) {
    std::vector<ExtLogLine> log;
    auto add = [&](int kind, std::string text) { log.push_back({kind, std::move(text)}); };
    auto sep = [&] { add(LOG_TEXT, LogSeparator()); };
    if (result == FETCH_NO_SOURCE) {
        add(LOG_ERROR, T(IDS_EXT_NO_SITE));
        return log;
    }
    if (result == FETCH_DOWNLOAD_FAILED) {
        // The line break in this format does not split the entry: Format turns it into blanks, so
        // address and reason share one log line.
        add(LOG_ERROR, Format("'%s' \r\n%s", ShownAddress(site).c_str(), T(IDS_EXT_SITE_NOT_FOUND).c_str()));
        return log;
    }
    if (result == FETCH_UNREADABLE) {
        add(LOG_ERROR, T(IDS_EXT_PARSE_FAILED));
        return log;
    }
    if (result == EXT_KIND_PRICE + 1) {
        add(LOG_INFO, "Found a Html Site.");
        sep();
        for (const PriceItem& p : v.m_priceItems) {
            // Price and difference are whole numbers scaled by the same power. The index is capped
            // at 4 to stay within the scales this code uses, however many decimals the item
            // claims.
            const double s = p.decimals == 0 ? 1.0 : PRICE_SCALES[std::min<size_t>(p.decimals, 4)];
            add(LOG_INFO, Format("%s\t: %8.4f [ %8.4f ]\n", Cp949ToUtf8(p.name).c_str(), p.price / s, p.diff / s));
        }
        sep();
        return log;
    }
    // Splits a packed decimal number: 20310405 gives 2031, then 203104 % 100 = 4, then 5, shown as
    // 2031.04.05.
    auto date = [](uint32_t d) { return Format("%d.%02d.%02d", d / 10000, d / 100 % 100, d % 100); };
    switch (appType) {
    case 4: {
        const ExtNoAccidentBlock& b = v.m_extBlock;
        add(LOG_INFO, T(IDS_EXT_SITE_FOUND));
        sep();
        add(LOG_INFO, T(IDS_EXT_TARGET_MAN_HOURS) + Format(": %d\n", static_cast<int>(b.targetManHours)));
        add(LOG_INFO, T(IDS_EXT_RESULT_MAN_HOURS) + Format(": %d\n", static_cast<int>(b.resultManHours)));
        // The rate is held in hundredths of a percent: 9876 is shown as 98.76 %. The two-digit
        // padding matters, since 9805 must read 98.05 and not 98.5.
        add(LOG_INFO, T(IDS_EXT_RATE_MAN_HOURS) + Format(": %d.%02d %%\n", b.rateManHours / 100, b.rateManHours % 100));
        add(LOG_INFO, T(IDS_EXT_PLAN_DATE) + ": " + date(b.planDate));
        add(LOG_INFO, T(IDS_EXT_START_DATE) + ": " + date(b.startDate));
        add(LOG_INFO, T(IDS_EXT_RESULT_DATE) + ": " + date(b.resultDate));
        // Both limits are needed: deptCount comes with the data and may exceed the fixed number of
        // records in the block.
        for (int i = 0; i < b.deptCount && i < ExtNoAccidentBlock::kMaxDepartments; ++i) {
            const ExtDeptRecord& d = b.departments[static_cast<size_t>(i)];
            sep();
            add(LOG_TEXT, Format("id\t\t: %d\n", d.id));
            add(LOG_INFO, T(IDS_EXT_DEPT_NAME) + ": " + DeptName(d));
            add(LOG_TEXT, T(IDS_EXT_DEPT_TARGET) + Format(": %d\n", d.targetDays));
            add(LOG_TEXT, T(IDS_EXT_DEPT_ACHIEVED) + Format(": %d\n", d.achievedDays));
            add(LOG_TEXT, T(IDS_EXT_DEPT_RATE) + Format(": %d.%02d %%\n", d.rate / 100, d.rate % 100));
            add(LOG_TEXT, T(IDS_EXT_DEPT_REMAINING) + Format(": %d\n", d.remainingDays));
        }
        sep();
        break;
    }
    case 0:
        add(LOG_INFO, "Found a Xml Site.");
        sep();
        // Counter and weather values share this application type, and the mode selects one group.
        // Within it only values whose flag bit is set are listed, so a value that was not supplied
        // does not appear as zero.
        if (v.m_bCounterMode == 1) {
            if (v.m_nCounterFlags & 1) add(LOG_INFO, Format("Target\t\t: %d\n", v.m_nCounterTarget));
            if (v.m_nCounterFlags & 2) add(LOG_INFO, Format("Achieve\t\t: %d\n", v.m_nCounterAchieved));
            if (v.m_nCounterFlags & 4) {
                const int b = v.m_nCounterBegin;
                // This date carries a two-digit year: 310405 gives 31, 4 and 5, shown as 2031.4.5
                // without padding.
                add(LOG_INFO, Format("Begin Date\t: 20%d.%d.%d\n", b / 10000, b % 10000 / 100, b % 100));
            }
        } else {
            // Weather values are held in tenths: 725 is shown as 72.5.
            if (v.m_nWeatherFlags & 2) add(LOG_INFO, Format("Fahrenheit\t\t: %4.1fF\n", v.m_nTempF * 0.1));
            if (v.m_nWeatherFlags & 1) add(LOG_INFO, Format("Centigrade\t\t: %4.1fC\n", v.m_nTempC * 0.1));
            if (v.m_nWeatherFlags & 4) add(LOG_INFO, Format("Humidity\t\t: %4.1f%%\n", v.m_nHumidity * 0.1));
        }
        sep();
        break;
    case 6: {
        const AirQualityBlock a = v.m_airQuality;
        add(LOG_INFO, T(IDS_EXT_SITE_FOUND));
        sep();
        add(LOG_INFO, T(IDS_EXT_SO2) + ": " + Shown(a.Slot(0)) + " ppm");
        add(LOG_INFO, T(IDS_EXT_PM10) + ": " + Shown(a.Slot(1)) + " ㎍/㎥");
        add(LOG_INFO, T(IDS_EXT_O3) + ": " + Shown(a.Slot(2)) + " ppm");
        add(LOG_INFO, T(IDS_EXT_NO2) + ": " + Shown(a.Slot(3)) + " ppm");
        add(LOG_INFO, T(IDS_EXT_CO) + ": " + Shown(a.Slot(4)) + " ppm");
        add(LOG_INFO, T(IDS_EXT_TEMPERATURE) + ": " + Shown(a.Slot(6)) + " ℃");
        add(LOG_INFO, T(IDS_EXT_HUMIDITY) + ": " + Shown(a.Slot(7)) + " %");
        add(LOG_INFO, T(IDS_EXT_WIND_DIRECTION) + ": " + WindDisplayText(a.Slot(8)));
        // The lines do not follow slot order: wind speed is slot 5 but is listed last, after the
        // direction in slot 8.
        add(LOG_INFO, T(IDS_EXT_WIND_SPEED) + ": " + Shown(a.Slot(5)) + " ㎧");
        sep();
        break;
    }
    default: break;
    }
    return log;
}

// The return value does not tell whether the mode was taken: the application type also comes back
// after a failed send. Only a call of store marks success.
int RunModeSend(PushContext ctx, int mode, const std::function<void(int, int)>& store) {
    CBoardProtocol& p = ctx.link.m_protocol;
    auto box = [](const char* text) { Ui().ShowMessage(text, "", MsgIcon::None); };
    const std::string caption = LoadResString(IDS_SEND_INFO);
    if (p.Handshake() != 1) {
        box(kModeNoStatus);
        return -1;
    }
    if (p.ReadDeviceInfo() != 1) {
        box(kModeNoBoardInfo);
        return -1;
    }
    if (p.ReadSpecialInfo() != 1) {
        box(kModeNoSpecialInfo);
        return -1;
    }
    // Valid only after ReadSpecialInfo has succeeded, which is why the three reads come first and
    // each failure ends the run.
    const int appType = p.m_specialInfo.appType;
    // This type needs no command to the board, so the mode is stored before the link check and the
    // send below.
    if (appType == 0) {
        store(appType, mode);
        Ui().ShowMessage("Setting OK!", "Setting", MsgIcon::Information);
        return appType;
    }
    if (ctx.link.m_bLinkOpen == 0) {
        box(kModeNoLink);
        return appType;
    }
    if (appType != 4 && appType != 6) {
        box(kModeUnsupported);
        return appType;
    }
    bool skipped = false;
    TargetsReport report = SendAppMode(ctx, static_cast<uint8_t>(mode), &skipped);
    const std::string failed = LoadResString(IDS_SEND_INFO_LINK_FAILED);
    // Without outcomes the loop below would say nothing, so a skipped send or a failure before the
    // first target gets its one message here.
    if (skipped || report.outcomes.empty()) {
        Ui().ShowMessage(failed, caption, MsgIcon::Error);
        return appType;
    }
    // Each target reached gets its own message, and store runs once for each confirmed one with
    // the same values. A later failure does not undo an earlier store.
    for (const TargetOutcome& o : report.outcomes) {
        if (o.result == TARGET_CONFIRMED) {
            store(appType, mode);
            Ui().ShowMessage(LoadResString(IDS_SEND_INFO_DONE), caption, MsgIcon::Information);
        } else if (o.result == TARGET_UNCONFIRMED) {
            // Sent over a one-way link: never told as taken, and not kept
            // as the board's mode, which nothing confirmed.
            Ui().ShowMessage(SentUnconfirmedText(), caption, MsgIcon::Warning);
        } else if (o.result == TARGET_REFUSED) {
            Ui().ShowMessage(LoadResString(IDS_SEND_INFO_FAILED), caption, MsgIcon::Error);
        } else {
            Ui().ShowMessage(failed, caption, MsgIcon::Error);
        }
    }
    // Told in addition to the outcomes, because a link failure can end the run after some targets
    // were already served.
    if (report.linkFailed) Ui().ShowMessage(failed, caption, MsgIcon::Error);
    return appType;
}

} // namespace orvix
