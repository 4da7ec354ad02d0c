// The ping report of the network connection dialog in each interface
// language: a time-out and the statistics in the language's words, a reason
// for sending no request given once however often it recurs, and, with the
// program's own echo request where the echo right is missing (a private
// network namespace with the group range closed and no raw sockets), one
// explanation followed by the statistics; where the network refuses the
// request, the system's reason in the language.
#include "orvix/link/link_settings.h"
#include "orvix/link/net_link.h"

#include "platform/program_paths.h"
#include "platform/resources.h"
#include "platform/system_text.h"
#include "platform/testing/private_network.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace orvix {
namespace {

// Each language's words, written out by hand.
struct Language {
    const char* module;
    const char* timedOut;       // the line of request 3 that timed out
    const char* statistics;     // 5 sent, 1 received, for 10.0.0.9
    const char* noneReceived;   // the end of the statistics when none came back
    const char* locale;         // the system's locale of the language
    const char* unreachable;    // the lines when the network refuses every request
    const char* replies;        // replies of 12 ms and below 1 ms, as requests 1 and 2
    const char* header;         // the line before the requests, for 10.0.0.9
};
const Language kLanguages[] = {
    {"Lang\\OrvixKor.dll", "[3] 요청 시간이 만료되었습니다.\n",
     "\n10.0.0.9에 대한 Ping 통계:\n\n\t패킷: 보냄 = 5, 받음 = 1, 손실 = 4(80% 손실)", "받음 = 0, 손실 = 5(100% 손실)",
     "ko_KR.UTF-8", "[1] 보내기: 네트워크가 접근 불가능합니다\n",
     "[1] 10.0.0.9의 응답: 바이트=32 시간=12ms TTL=128\n[2] 10.0.0.9의 응답: 바이트=32 시간<1ms TTL=128\n",
     "10.0.0.9에 32바이트 데이터로 Ping을 보내는 중 :"},
    {"Lang\\OrvixEng.dll", "[3] Request timed out.\n",
     "\nPing statistics for 10.0.0.9:\n\n\tPackets: Sent = 5, Received = 1, Lost = 4(80% loss)",
     "Received = 0, Lost = 5(100% loss)", "en_US.UTF-8", "[1] send: Network is unreachable\n",
     "[1] Reply from 10.0.0.9: bytes=32 times=12ms TTL=128\n[2] Reply from 10.0.0.9: bytes=32 times<1ms TTL=128\n",
     "Pinging 10.0.0.9 with 32 bytes of data :"},
    {"Lang\\OrvixJpn.dll", "[3] 要求がタイムアウトしました。\n",
     "\n10.0.0.9 の Ping 統計:\n\n\tパケット: 送信 = 5、受信 = 1、損失 = 4 (80%)", "受信 = 0、損失 = 5 (100%)",
     "ja_JP.UTF-8", "[1] 送信: ネットワークに届きません\n",
     "[1] 10.0.0.9 からの応答: バイト数=32 時間=12ms TTL=128\n[2] 10.0.0.9 からの応答: バイト数=32 時間<1ms TTL=128\n",
     "10.0.0.9 に 32 バイトのデータで Ping を送信しています :"},
    {"Lang\\OrvixTur.dll", "[3] İstek zaman aşımına uğradı.\n",
     "\n10.0.0.9 için Ping istatistikleri:\n\n\tPaketler: Gönderilen = 5, Alınan = 1, Kayıp = 4 (%80)",
     "Alınan = 0, Kayıp = 5 (%100)", "tr_TR.UTF-8", "[1] gönderme: Ağ erişilebilir durumda değil\n",
     "[1] 10.0.0.9 yanıtı: bayt=32 süre=12ms TTL=128\n[2] 10.0.0.9 yanıtı: bayt=32 süre<1ms TTL=128\n",
     "10.0.0.9 adresine 32 bayt veriyle Ping gönderiliyor :"},
};

// The language modules beside the programs; afterwards no texts, as the
// other tests of this program expect.
class LanguageModules {
public:
    LanguageModules() { SetAssetFolder(std::string(ORVIX_BINARY_DIR) + "/bin/"); }
    ~LanguageModules() {
        UseBuiltinResources({});
        SetAssetFolder("");
    }
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

EchoReply Outcome(EchoReply::Status status, std::string reason = {}, int ms = 0) {
    EchoReply r;
    r.status = status;
    r.reason = std::move(reason);
    r.roundTripMs = ms;
    return r;
}

TEST(PingReport, WordsOfEachLanguage) {
    LanguageModules modules;
    for (const Language& lang : kLanguages) {
        ASSERT_TRUE(LoadResourceModule(lang.module)) << lang.module;
        EXPECT_EQ(PingLine(3, "10.0.0.9", Outcome(EchoReply::TimedOut)), lang.timedOut);
        EXPECT_EQ(PingStatistics("10.0.0.9", 5, 1), lang.statistics);
        EXPECT_EQ(PingLine(1, "10.0.0.9", Outcome(EchoReply::Reply, {}, 12)) +
                      PingLine(2, "10.0.0.9", Outcome(EchoReply::Reply, {}, 0)),
                  lang.replies);
        EXPECT_EQ(PingHeader("10.0.0.9"), lang.header);
    }
}

// Each reason is given once, however often it recurs; another reason, a
// reply or a time-out get their lines; the count goes on.
TEST(PingReport, ReasonsGivenOnce) {
    const EchoReply A = Outcome(EchoReply::Failed, "reason A");
    const EchoReply B = Outcome(EchoReply::Failed, "reason B");
    const EchoReply none = Outcome(EchoReply::Failed, "");
    const EchoReply t = Outcome(EchoReply::TimedOut);
    const EchoReply r = Outcome(EchoReply::Reply, {}, 3);
    struct Case {
        std::vector<EchoReply> replies;
        std::string lines;
        int received;
    } cases[] = {
        {{A, A, A, A, A}, "[1] reason A\n", 0},
        {{t, A, A, r, B}, "[1] Request timed out.\n[2] reason A\n[4] Reply from 10.0.0.9: bytes=32 times=3ms TTL=128\n[5] reason B\n", 1},
        {{A, B, A, B, B}, "[1] reason A\n[2] reason B\n", 0},
        {{none, none, r}, "[1] \n[3] Reply from 10.0.0.9: bytes=32 times=3ms TTL=128\n", 1},
    };
    for (const Case& c : cases) {
        PingReport report("10.0.0.9");
        for (const EchoReply& reply : c.replies) report.Add(reply);
        EXPECT_EQ(report.Lines(), c.lines);
        EXPECT_EQ(report.Sent(), static_cast<int>(c.replies.size()));
        EXPECT_EQ(report.Received(), c.received);
        EXPECT_EQ(report.Text(), c.lines + PingStatistics("10.0.0.9", report.Sent(), c.received));
    }
}

TEST(PingReportChild, MissingRightIsExplainedOnce) {
    if (!test::InPrivateNetworkChild()) GTEST_SKIP() << "runs inside the namespace of PingReport.MissingRight";
    LanguageModules modules;
    for (const Language& lang : kLanguages) {
        ASSERT_TRUE(LoadResourceModule(lang.module)) << lang.module;
        PingReport report("127.0.0.1");
        for (int k = 1; k <= 5; ++k) report.Add(PingBoard(0x7F000001, 1000));
        const std::string text = report.Text();
        // The explanation up to the setting's value, once, as the first line.
        std::string explanation = LoadResString(62150);
        explanation.resize(explanation.find("%s"));
        ASSERT_FALSE(explanation.empty());
        EXPECT_EQ(text.rfind("[1] " + explanation, 0), 0u) << text;
        EXPECT_EQ(Count(text, explanation), 1u) << text;
        EXPECT_EQ(text.find("[2]"), std::string::npos) << text;
        // Then the statistics, ending the report, in the language.
        const std::string end = lang.noneReceived;
        ASSERT_GE(text.size(), end.size());
        EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;
        EXPECT_EQ(Count(text, "\n"), Count(explanation, "\n") + 1 + Count(PingStatistics("127.0.0.1", 5, 0), "\n"));
    }
}

// An address on a network the host has no route to: the kernel refuses
// every request, and the system's reason reads whole in the language while
// the program's own characters are plain ASCII, as the program runs.
TEST(PingReportChild, UnreachableNetworkReadsInTheLanguage) {
    if (!test::InPrivateNetworkChild()) GTEST_SKIP() << "runs inside the namespace of PingReport.UnreachableNetwork";
    LanguageModules modules;
    std::setlocale(LC_CTYPE, "C");
    ::unsetenv("LANGUAGE");
    for (const Language& lang : kLanguages) {
        SCOPED_TRACE(lang.locale);
        ASSERT_TRUE(LoadResourceModule(lang.module)) << lang.module;
        // The program's messages follow the interface language.
        std::setlocale(LC_MESSAGES, lang.locale);
        UseSystemTextLocale(lang.locale);
        PingReport report("192.0.2.1");
        for (int k = 1; k <= 5; ++k) report.Add(PingBoard(0xC0000201, 1000));
        EXPECT_EQ(report.Lines(), lang.unreachable);
        EXPECT_EQ(report.Received(), 0);
    }
    UseSystemTextLocale("");
}

TEST(PingReport, UnreachableNetwork) {
    if (!test::PrivateNetworkAvailable()) GTEST_SKIP() << "user and network namespaces are not available here";
    EXPECT_EQ(test::RunInPrivateNetwork("0 0", "PingReportChild.UnreachableNetworkReadsInTheLanguage"), 0);
}

TEST(PingReport, MissingRight) {
    if (!test::PrivateNetworkAvailable()) GTEST_SKIP() << "user and network namespaces are not available here";
    EXPECT_EQ(test::RunInPrivateNetwork("", "PingReportChild.MissingRightIsExplainedOnce", false), 0);
}

} // namespace
} // namespace orvix
