// The application profile: sections and keys holding int, string and binary
// values, in place of the registry profile. Binary values keep their exact
// length so callers can apply their own "wrong length -> default" rules.
//
// Two backends: an in-memory store (tests) and a file store under the
// user's config folder, saved atomically. Strings are byte strings as the
// program stores them (CP949 where they come from files or boards).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvix {

class IProfile {
public:
    virtual ~IProfile() = default;
    virtual int GetInt(const std::string& section, const std::string& key, int defaultValue) const = 0;
    virtual std::string GetString(const std::string& section, const std::string& key,
                                  const std::string& defaultValue) const = 0;
    // nullopt when the key is missing or not a binary value.
    virtual std::optional<std::vector<uint8_t>> GetBinary(const std::string& section,
                                                          const std::string& key) const = 0;
    virtual bool WriteInt(const std::string& section, const std::string& key, int value) = 0;
    virtual bool WriteString(const std::string& section, const std::string& key, const std::string& value) = 0;
    virtual bool WriteBinary(const std::string& section, const std::string& key, const std::vector<uint8_t>& value) = 0;
    virtual bool HasKey(const std::string& section, const std::string& key) const = 0;
    // Makes the written values durable (file backend: atomic replace).
    virtual bool Flush() = 0;
    // True when the file was there but could not be read (damaged, or no
    // profile at all): it is read as empty and kept aside, beside it with
    // kProfileDamagedSuffix added, at the next save.
    virtual bool Unreadable() const { return false; }
    // The lines (numbered from 1) of a file read in part, left out because
    // they do not read, and those whose value was asked for as a number and
    // is none; the rest of the file was read, and it is kept aside as it
    // was, with kProfileAsWrittenSuffix added, at the next save.
    virtual std::vector<size_t> SkippedLines() const { return {}; }
    // True when the file read whole, but the program's rewrite of it would
    // lose what the person wrote (a comment, a note after a value, a key
    // given twice, or a line that did not read): it is kept aside as it
    // was, with kProfileAsWrittenSuffix added, at the next save. A file
    // whose rewrite changes only its form is rewritten without a copy.
    virtual bool RewriteLosesWritten() const { return false; }
};

// A value written by hand without the note a person may put after it:
// "7 ; the port" and "7 # the port" give "7". A note starts at a ';' or '#'
// that begins the value or follows a blank. Only for values that cannot
// hold those characters (numbers, choices): a text, a password or a path
// is read whole.
std::string WithoutTrailingComment(const std::string& value);

// An in-memory profile; Flush does nothing.
std::unique_ptr<IProfile> MakeMemoryProfile();

// The key under which every program of the package keeps its settings.
inline constexpr const char* kProfileKey = "Local AppWizard-Generated Applications";

// The names the profile file is kept aside under, beside it: a file that
// did not read at all, and one whose rewrite would lose what was written.
inline constexpr const char* kProfileDamagedSuffix = ".damaged";
inline constexpr const char* kProfileAsWrittenSuffix = ".as-written";

// The profile file of `programName`:
// <config home>/Local AppWizard-Generated Applications/<programName>.profile
std::string ProfileFilePath(const std::string& programName);

// A profile kept in the file at `path`. The file is read once here; a
// missing file gives an empty profile, and so does a damaged one (it is kept
// beside as "<path>.damaged" at the next Flush, never read half). A file
// whose rewrite would lose what the person wrote is kept aside as
// "<path>.as-written" before the first Flush over it. Flush replaces the file
// atomically (temporary file, then rename) and creates its folder when
// needed; it writes only when something changed or the file as read is
// still to be kept aside.
std::unique_ptr<IProfile> MakeFileProfile(const std::string& path);

// The application's profile. Until the program installs its own (file
// backend, chosen at start-up), an in-memory profile answers.
IProfile& Profile();
// Installs `profile` (nullptr restores the in-memory default) and returns the
// previous one; the caller keeps ownership.
IProfile* SetProfile(IProfile* profile);

} // namespace orvix
