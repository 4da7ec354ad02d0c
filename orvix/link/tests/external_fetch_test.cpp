// The fetch against a loopback web server that the test starts (Python's
// http.server on a free port) and against local files.
#include "orvix/link/external_info.h"
#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the line ends as given, so that later comparisons are byte for byte.
void WriteText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One web server serves the whole suite and is started once, while each test gets a fresh
// CExternalInfo and a copy path of its own. The port and process id come from the server's first
// output line, so no request can be built before the server has reported.
class ExternalFetch : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test runs at the same time out of each other's folder.
        s_dir = fs::temp_directory_path() / ("orvix-ext-" + std::to_string(getpid()));
        fs::create_directories(s_dir / "www");
        WriteText(s_dir / "www/weather.xml", "<w>\n<temp_c>23.7</temp_c>\n<temp_f>-4.5</temp_f>\n</w>\n");
        WriteText(s_dir / "www/counter.xml",
                  "<nondisaster>\n<title>targetsum</title>\n<data>1,234</data>\n</nondisaster>\n");
        WriteText(s_dir / "www/price.json", R"({"uri":"p","items":[{"orgcode":"gold","diff":"-2.50","price":"1180.25"}]})");
        WriteText(s_dir / "www/rsm.xml", "<deptitem id=\"7\">\n<title>safety</title>\n"
                                         "<data type=\"목표일수\">300</data>\n</deptitem>\n");
        WriteText(s_dir / "www/air.xml", "<pm10>v: 45.1</pm10>\n");
        WriteText(s_dir / "www/truncated.xml", "<temp_c>2");
        WriteText(s_dir / "www/broken_price.json", R"({"uri":"p","items":[{"orgcode":"gold","diff":)");
        // The length is given because the text contains a zero byte, where a plain string would
        // end. Twelve bytes also leave off the closing bracket, so the tag is never finished.
        WriteText(s_dir / "www/garbled.xml", std::string("\xFF\xFE<temp_c\x00\x81\x41>", 12));
        // With exec the shell is replaced by Python, so pclose later waits for the server itself.
        const std::string cmd = "exec /usr/bin/python3 " ORVIX_SOURCE_DIR "/orvix/link/tests/ext_source_server.py " +
                                (s_dir / "www").string();
        s_server = popen(cmd.c_str(), "r");
        ASSERT_NE(s_server, nullptr);
        // Blocks until the server has written its line, which also serves as the wait for it to
        // start.
        ASSERT_EQ(std::fscanf(s_server, "PORT %d %d", &s_port, &s_pid), 2);
    }
    static void TearDownTestSuite() {
        // The signal must come first, because pclose waits for the process to end and the server
        // would not stop by itself.
        if (s_pid > 0) kill(s_pid, SIGTERM);
        if (s_server) pclose(s_server);
        fs::remove_all(s_dir);
    }
    void SetUp() override {
        // A new name for each test, so that a check that no copy exists cannot meet a file left by
        // an earlier test.
        m_copy = (s_dir / ("rsndb-" + std::to_string(++s_serial) + ".xml")).string();
        m_info.m_nConnectTimeoutMs = 5000;
        m_info.m_nTotalTimeoutMs = 20000;
        m_info.m_pump = [this] { ++m_pumps; };
    }
    static std::string Url(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(s_port) + path;
    }

    static inline fs::path s_dir;
    static inline FILE* s_server = nullptr;
    static inline int s_port = 0;
    static inline int s_pid = 0;
    static inline int s_serial = 0;
    CExternalInfo m_info;
    std::string m_copy;
    int m_pumps = 0;
};

} // namespace

TEST_F(ExternalFetch, EverySourceKindParsesToItsValues) {
    // The result tells which kind of source was read: 1 for marked-up text, 3 for a price list; a
    // local file gives 2 further down.
    struct Case { std::string path; int appType; int result; std::function<void(const ExternalValues&)> check; };
    const Case cases[] = {
        {"/weather.xml", 0, 1, [](const ExternalValues& v) {
             // Temperatures are held in tenths, but the decimals are cut off first: 23.7 becomes
             // 23 and then 230, and -4.5 becomes -40.
             EXPECT_EQ(v.m_nTempC, 230);
             EXPECT_EQ(v.m_nTempF, -40);
             EXPECT_EQ(v.m_nWeatherFlags, 3u);
         }},
        {"/counter.xml", 0, 1, [](const ExternalValues& v) {
             EXPECT_EQ(v.m_bCounterMode, 1);
             EXPECT_EQ(v.m_nCounterTarget, 1234);
         }},
        {"/price.json", 0, 3, [](const ExternalValues& v) {
             ASSERT_EQ(v.m_priceItems.size(), 1u);
             EXPECT_EQ(v.m_priceItems[0].price, 118025);
         }},
        {"/rsm.xml", 4, 1, [](const ExternalValues& v) {
             EXPECT_EQ(v.m_extBlock.deptCount, 1);
             EXPECT_EQ(v.m_extBlock.departments[0].targetDays, 300);
         }},
        {"/air.xml", 6, 1, [](const ExternalValues& v) { EXPECT_EQ(v.m_airQuality.Slot(1), "45.1"); }},
        {"/redirect?to=/weather.xml", 0, 1, [](const ExternalValues& v) { EXPECT_EQ(v.m_nTempC, 230); }},
        {"/truncated.xml", 0, 1, [](const ExternalValues& v) { EXPECT_EQ(v.m_nTempC, 20); }},
        {"/garbled.xml", 0, 1, [](const ExternalValues& v) { EXPECT_EQ(v.m_nWeatherFlags, 0u); }},
        {"/broken_price.json", 0, FETCH_UNREADABLE, [](const ExternalValues& v) { EXPECT_TRUE(v.m_priceItems.empty()); }},
    };
    for (const auto& c : cases) {
        // A fresh object for each case, so that values from the source before cannot make a check
        // pass.
        CExternalInfo info;
        EXPECT_EQ(info.Fetch(Url(c.path), m_copy, c.appType), c.result) << c.path;
        c.check(info.m_values);
    }
    // The request asks caches along the way for a fresh copy.
    ASSERT_EQ(m_info.Fetch(Url("/headers"), m_copy, 0), 1);
    EXPECT_EQ(ReadText(m_copy), "<cache>no-cache</cache>\n");
}

TEST_F(ExternalFetch, FailedDownloadsKeepTheOldCopyAndEveryValue) {
    ASSERT_EQ(m_info.Fetch(Url("/weather.xml"), m_copy, 0), 1);
    const std::string old = ReadText(m_copy);
    const ExternalValues before = m_info.m_values;
    // One MiB is well below the 10485760 bytes of the big answer, so that case fails on size
    // alone.
    m_info.m_nMaxBytes = 1 << 20;
    const std::string refused = "http://127.0.0.1:1/x";  // nothing listens on port 1
    // Covers error answers, a refused connection, a redirect from the web to a local file, too
    // much data, and schemes other than http and https. The file address names a copy that does
    // exist, so it is the scheme that is refused.
    for (const std::string& source : {Url("/status/404"), Url("/status/500"), refused,
                                     Url("/redirect?to=file:///etc/passwd"), Url("/big/10485760"),
                                     std::string("file://") + m_copy, std::string("ftp://127.0.0.1/x")}) {
        EXPECT_EQ(m_info.Fetch(source, m_copy, 0), FETCH_DOWNLOAD_FAILED) << source;
        EXPECT_EQ(ReadText(m_copy), old) << source;
        EXPECT_EQ(m_info.m_values.m_nTempC, before.m_nTempC);
        EXPECT_EQ(m_info.m_values.m_nWeatherFlags, before.m_nWeatherFlags);
    }
}

TEST_F(ExternalFetch, HttpsRefusesAPeerNoAuthorityVouchesFor) {
    // A certificate made for this run, signed by nobody the system trusts.
    const fs::path cert = s_dir / "cert.pem", key = s_dir / "key.pem";
    // The certificate names the address that is used, so a wrong host name cannot be the reason
    // for refusal; only the unknown signer is left.
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                             "-addext subjectAltName=IP:127.0.0.1 -keyout " + key.string() + " -out " +
                             cert.string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string cmd = "exec /usr/bin/python3 " ORVIX_SOURCE_DIR "/orvix/link/tests/ext_source_server.py " +
                            (s_dir / "www").string() + " --tls " + cert.string() + " " + key.string();
    FILE* server = popen(cmd.c_str(), "r");
    ASSERT_NE(server, nullptr);
    int port = 0, pid = 0;
    ASSERT_EQ(std::fscanf(server, "PORT %d %d", &port, &pid), 2);
    // A good fetch first, so that there are an old copy and old values which the failures could
    // damage.
    ASSERT_EQ(m_info.Fetch(Url("/weather.xml"), m_copy, 0), 1);
    const std::string old = ReadText(m_copy);
    const ExternalValues before = m_info.m_values;
    const std::string https = "https://127.0.0.1:" + std::to_string(port);
    // The second address starts on plain http and is redirected, so the certificate has to be
    // checked after the redirect too.
    for (const std::string& source : {https + "/weather.xml", Url("/redirect?to=" + https + "/weather.xml")}) {
        // Both servers offer the same page, so the temperature alone would not show that it was
        // read again. A cleared flag would be set by any such reading.
        m_info.m_values.m_nWeatherFlags = 0;
        EXPECT_EQ(m_info.Fetch(source, m_copy, 0), FETCH_DOWNLOAD_FAILED) << source;
        EXPECT_EQ(ReadText(m_copy), old);
        EXPECT_EQ(m_info.m_values.m_nTempC, before.m_nTempC);
        EXPECT_EQ(m_info.m_values.m_nWeatherFlags, 0u);
    }
    kill(pid, SIGTERM);
    pclose(server);
}

TEST_F(ExternalFetch, AStalledServerTimesOutWhileTheCallerPumps) {
    // Long enough for many pumps even when a busy machine spaces them out.
    m_info.m_nTotalTimeoutMs = 2000;
    EXPECT_EQ(m_info.Fetch(Url("/slow/30"), m_copy, 0), FETCH_DOWNLOAD_FAILED);
    EXPECT_GT(m_pumps, 10);  // the window was served during both attempts
    // A download that timed out leaves no partial file behind.
    EXPECT_FALSE(fs::exists(m_copy));
}

TEST_F(ExternalFetch, OneFetchAtATime) {
    int inner = 99;
    m_info.m_pump = [&] {
        // The pump runs inside the outer fetch, so this calls Fetch while one is still going on.
        // The value 99 means not tried yet and limits it to one attempt.
        if (inner == 99) inner = m_info.Fetch(Url("/weather.xml"), m_copy + ".2", 0);
    };
    EXPECT_EQ(m_info.Fetch(Url("/slow/0.3"), m_copy, 0), 1);
    // The inner call is turned away at once, and the outer one still finishes with its normal
    // result.
    EXPECT_EQ(inner, FETCH_NO_SOURCE);
    EXPECT_FALSE(m_info.Fetching());
}

TEST_F(ExternalFetch, LocalFilesAndMissingSources) {
    const fs::path local = s_dir / "counters.txt";
    WriteText(local, "100, 50, 20231225\n");
    EXPECT_EQ(m_info.Fetch(local.string(), m_copy, 0), 2);
    // The date keeps its last six digits, 20231225 giving 231225, and the flags 7 show that all
    // three numbers of the line were present.
    EXPECT_EQ(m_info.m_values.m_nCounterBegin, 231225);
    EXPECT_EQ(m_info.m_values.m_nCounterFlags, 7u);
    EXPECT_FALSE(fs::exists(m_copy));  // a local file is read in place
    EXPECT_EQ(m_info.Fetch("", m_copy, 0), FETCH_NO_SOURCE);
    EXPECT_EQ(m_info.Fetch((s_dir / "missing.txt").string(), m_copy, 0), FETCH_NO_SOURCE);
    EXPECT_EQ(m_info.Fetch(s_dir.string(), m_copy, 0), FETCH_NO_SOURCE);  // a folder is no source
    EXPECT_EQ(m_info.Fetch("C:\\data\\counter.txt", m_copy, 0), FETCH_NO_SOURCE);
}
