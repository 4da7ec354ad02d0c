/*
 * Fetches an http or https address into memory through a libcurl opened at run time, then hands
 * the whole body to WriteFileAtomic. The address is checked before the library is asked for, so a
 * wrong scheme costs no load. During the transfer the two callbacks share one Sink: OnData
 * collects bytes under the cap, and both watch the cancel flag.
 */
#include "http_download.h"

#include "file_io.h"
#include "reasons.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cctype>
#include <memory>
#include <vector>

namespace orvix {

namespace {

// libcurl is loaded at the first download, not with the program: with the
// libraries it brings (TLS, Kerberos, LDAP, SSH and more, about 25) it
// would cost every start of every program, most of which never download.
struct CurlLibrary {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    bool ok = false;
};

// The field's type supplies the signature of the function. dlsym checks the name alone, so name
// and field must belong together.
template <class F>
bool Bind(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}

// The library, loaded and set up once; null when it is not installed.
const CurlLibrary* Curl() {
    // A function-local static is set up once, even when threads arrive together. A failure is kept
    // as well, so there is no second attempt in this run.
    static const CurlLibrary library = [] {
        CurlLibrary c;
        // The library stays for the rest of the run.
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return c;
        // The chain stops at the first missing symbol, so global_init is called only after all
        // pointers are set.
        c.ok = Bind(lib, "curl_global_init", c.global_init) && Bind(lib, "curl_easy_init", c.easy_init) &&
               Bind(lib, "curl_easy_cleanup", c.easy_cleanup) && Bind(lib, "curl_easy_setopt", c.easy_setopt) &&
               Bind(lib, "curl_easy_perform", c.easy_perform) &&
               Bind(lib, "curl_easy_strerror", c.easy_strerror) &&
               Bind(lib, "curl_slist_append", c.slist_append) &&
               Bind(lib, "curl_slist_free_all", c.slist_free_all) &&
               c.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return c;
    }();
    return library.ok ? &library : nullptr;
}

struct Sink {
    std::vector<uint8_t> body;
    size_t cap = 0;
    // Tells a body over the cap from other stops: OnData returns 0 for a cancel too, and curl
    // reports both as the same write error.
    bool tooLarge = false;
    const std::atomic<bool>* cancel = nullptr;
};

// Curl ends the transfer when the result differs from the bytes offered. The cap is tested before
// the insert: with cap 10 and 8 bytes held, a chunk of 3 is refused and the body stays at 8.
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

// A non-zero result aborts the transfer. This covers the times when no body bytes arrive and
// OnData is not called.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* s = static_cast<Sink*>(user);
    return s->cancel && s->cancel->load() ? 1 : 0;
}

// Only `s` is lowered, so `prefix` must be given in lower case. A string shorter than the prefix
// fails on the size test.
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
    if (!IsHttpUrl(url)) return fail(ReasonText(Reason::DownloadNotHttp));
    const CurlLibrary* lib = Curl();
    if (!lib) return fail(ReasonText(Reason::HttpLibraryMissing, {"libcurl.so.4"}));
    std::unique_ptr<CURL, void (*)(CURL*)> curl(lib->easy_init(), lib->easy_cleanup);
    if (!curl) return fail(ReasonText(Reason::HttpLibraryCannotStart));
    Sink sink;
    sink.cap = options.maxBytes;
    sink.cancel = options.cancel;
    // Curl keeps the pointer and does not copy the list, so headerList must outlive the transfer.
    curl_slist* headers = lib->slist_append(nullptr, "Cache-Control: no-cache");
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(headers, lib->slist_free_all);
    CURL* c = curl.get();
    // The setter is variadic, so numeric options must be passed as long, hence 1L. FAILONERROR
    // keeps an error page from being stored as the file. MAXFILESIZE_LARGE acts on an announced
    // length, while OnData counts what really arrives.
    const auto set = lib->easy_setopt;
    set(c, CURLOPT_URL, url.c_str());
    set(c, CURLOPT_PROTOCOLS_STR, "http,https");
    set(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(c, CURLOPT_FOLLOWLOCATION, 1L);
    set(c, CURLOPT_MAXREDIRS, options.maxRedirects);
    set(c, CURLOPT_SSL_VERIFYPEER, 1L);
    set(c, CURLOPT_SSL_VERIFYHOST, 2L);
    set(c, CURLOPT_FAILONERROR, 1L);
    set(c, CURLOPT_NOSIGNAL, 1L);
    set(c, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    set(c, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    set(c, CURLOPT_HTTPHEADER, headers);
    set(c, CURLOPT_WRITEFUNCTION, OnData);
    set(c, CURLOPT_WRITEDATA, &sink);
    set(c, CURLOPT_NOPROGRESS, 0L);
    set(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    set(c, CURLOPT_XFERINFODATA, &sink);
    set(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    CURLcode rc = lib->easy_perform(c);
    // Tested before rc, which is an error here too and would give the general text.
    if (sink.tooLarge) return fail(ReasonText(Reason::DownloadTooLarge));
    if (rc != CURLE_OK) return fail(ReasonText(Reason::DownloadFailed) + EnglishDetail(lib->easy_strerror(rc)));
    std::string why;
    if (!WriteFileAtomic(path, sink.body, &why)) return fail(why);
    return true;
}

} // namespace orvix
