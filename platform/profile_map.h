// The value store behind both profile backends: sections and keys in a map
// under one lock, with a dirty flag so a backend saves only after a change.
#pragma once

#include "profile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <variant>

namespace orvix::detail {

using ProfileValue = std::variant<int, std::string, std::vector<uint8_t>>;
using ProfileValueMap = std::map<std::pair<std::string, std::string>, ProfileValue>;

// The number a text holds whole ("-12", " 7"), if it holds one.
inline std::optional<int> WholeNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (errno || end == text.c_str() || *end || n < INT_MIN || n > INT_MAX) return std::nullopt;
    return static_cast<int>(n);
}

class MapProfile : public IProfile {
public:
    int GetInt(const std::string& s, const std::string& k, int d) const override {
        std::lock_guard lock(m_mutex);
        if (auto* v = Find<int>(s, k)) return *v;
        // A number written by hand without its kind is kept as its text; a
        // text that is no number (by hand, or stored as a text) is named.
        if (auto* text = Find<std::string>(s, k)) {
            // A note after the number ("7 ; the port") is no part of it.
            std::optional<int> n = WholeNumber(*text);
            if (!n) n = WholeNumber(WithoutTrailingComment(*text));
            if (n) return *n;
            if (!text->empty()) ValueDidNotRead(s, k);
        }
        return d;
    }
    std::string GetString(const std::string& s, const std::string& k, const std::string& d) const override {
        std::lock_guard lock(m_mutex);
        auto* v = Find<std::string>(s, k);
        return v ? *v : d;
    }
    std::optional<std::vector<uint8_t>> GetBinary(const std::string& s, const std::string& k) const override {
        std::lock_guard lock(m_mutex);
        auto* v = Find<std::vector<uint8_t>>(s, k);
        if (!v) return std::nullopt;
        return *v;
    }
    bool WriteInt(const std::string& s, const std::string& k, int v) override { return Put(s, k, v); }
    bool WriteString(const std::string& s, const std::string& k, const std::string& v) override { return Put(s, k, v); }
    bool WriteBinary(const std::string& s, const std::string& k, const std::vector<uint8_t>& v) override {
        return Put(s, k, v);
    }
    bool HasKey(const std::string& s, const std::string& k) const override {
        std::lock_guard lock(m_mutex);
        return m_values.count({s, k}) != 0;
    }
    bool Flush() override { return true; }

protected:
    // A value written by hand that does not read as the number asked for;
    // called with the lock held.
    virtual void ValueDidNotRead(const std::string& section, const std::string& key) const {
        (void)section;
        (void)key;
    }
    // A value the program wrote; called with the lock held.
    virtual void ValueWritten(const std::string& section, const std::string& key) {
        (void)section;
        (void)key;
    }
    mutable std::mutex m_mutex;
    ProfileValueMap m_values;
    bool m_dirty = false;

private:
    template <class T>
    const T* Find(const std::string& s, const std::string& k) const {
        auto it = m_values.find({s, k});
        return it == m_values.end() ? nullptr : std::get_if<T>(&it->second);
    }
    bool Put(const std::string& s, const std::string& k, ProfileValue v) {
        std::lock_guard lock(m_mutex);
        auto [it, inserted] = m_values.try_emplace({s, k}, v);
        if (inserted || it->second != v) {
            it->second = std::move(v);
            m_dirty = true;
            ValueWritten(s, k);
        }
        return true;
    }
};

} // namespace orvix::detail
