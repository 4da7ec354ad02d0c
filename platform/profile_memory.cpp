#include "profile.h"

#include <map>
#include <mutex>
#include <variant>

namespace orvix {
namespace {

using Value = std::variant<int, std::string, std::vector<uint8_t>>;

class MemoryProfile final : public IProfile {
public:
    int GetInt(const std::string& s, const std::string& k, int d) const override {
        std::lock_guard lock(m_mutex);
        auto it = m_values.find({s, k});
        if (it == m_values.end()) return d;
        if (auto* v = std::get_if<int>(&it->second)) return *v;
        return d;
    }
    std::string GetString(const std::string& s, const std::string& k, const std::string& d) const override {
        std::lock_guard lock(m_mutex);
        auto it = m_values.find({s, k});
        if (it == m_values.end()) return d;
        if (auto* v = std::get_if<std::string>(&it->second)) return *v;
        return d;
    }
    std::optional<std::vector<uint8_t>> GetBinary(const std::string& s, const std::string& k) const override {
        std::lock_guard lock(m_mutex);
        auto it = m_values.find({s, k});
        if (it == m_values.end()) return std::nullopt;
        if (auto* v = std::get_if<std::vector<uint8_t>>(&it->second)) return *v;
        return std::nullopt;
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

private:
    bool Put(const std::string& s, const std::string& k, Value v) {
        std::lock_guard lock(m_mutex);
        m_values[{s, k}] = std::move(v);
        return true;
    }
    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, Value> m_values;
};

} // namespace

std::unique_ptr<IProfile> MakeMemoryProfile() { return std::make_unique<MemoryProfile>(); }

namespace {
IProfile& DefaultProfile() {
    static std::unique_ptr<IProfile> p = MakeMemoryProfile();
    return *p;
}
IProfile* g_profile = nullptr;
} // namespace

IProfile& Profile() { return g_profile ? *g_profile : DefaultProfile(); }

IProfile* SetProfile(IProfile* profile) {
    IProfile* previous = g_profile;
    g_profile = profile;
    return previous;
}

} // namespace orvix
