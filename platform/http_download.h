// Downloads one web address to a local file over libcurl. Only http and
// https are fetched, also across redirects; TLS peers are verified; an HTTP
// error status, a body above the size cap or a time-out is a failure. The
// file is written whole through a temporary name, so a failed download
// leaves an older copy exactly as it was.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace orvix {

struct HttpDownloadOptions {
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    size_t maxBytes = 16u << 20;
    long maxRedirects = 5;
    // Set by another thread to give up (checked while bytes arrive and at
    // least once a second while the server is silent).
    const std::atomic<bool>* cancel = nullptr;
};

// True when `url` starts with "http://" or "https://" (any case).
bool IsHttpUrl(const std::string& url);

// Fetches `url` into `path`. false with a reason in `error` (never the
// address itself, which may carry a password) when anything fails.
bool HttpDownloadToFile(const std::string& url, const std::string& path, const HttpDownloadOptions& options,
                        std::string* error = nullptr);

} // namespace orvix
