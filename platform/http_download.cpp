#include "http_download.h"

#include "file_io.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <vector>

namespace orvix {

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    std::vector<uint8_t> body;
    size_t cap = 0;
    bool tooLarge = false;
    const std::atomic<bool>* cancel = nullptr;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* s = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (s->cancel && s->cancel->load()) return 0;
    if (s->body.size() + n > s->cap) {
        s->tooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    s->body.insert(s->body.end(), data, data + n);
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* s = static_cast<Sink*>(user);
    return s->cancel && s->cancel->load() ? 1 : 0;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i) {
        if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
}

} // namespace

bool IsHttpUrl(const std::string& url) { return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"); }

bool HttpDownloadToFile(const std::string& url, const std::string& path, const HttpDownloadOptions& options,
                        std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!IsHttpUrl(url)) return fail("only http and https addresses are fetched");
    GlobalInit();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return fail("the HTTP library could not start");
    Sink sink;
    sink.cap = options.maxBytes;
    sink.cancel = options.cancel;
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(headers, curl_slist_free_all);
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, options.maxRedirects);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sink);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    CURLcode rc = curl_easy_perform(c);
    if (sink.tooLarge) return fail("the answer is larger than the limit");
    if (rc != CURLE_OK) return fail(curl_easy_strerror(rc));
    std::string why;
    if (!WriteFileAtomic(path, sink.body, &why)) return fail(why);
    return true;
}

} // namespace orvix
