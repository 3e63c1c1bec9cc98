/*
 * Turns invalid references into comparable keys and counts them in an ordered map, which is filled
 * from a file of JSON lines or one finding at a time. Taking a finding lowers its count, so what
 * remains afterwards are the entries no finding matched. Matching uses the key's fields; the
 * fingerprint is derived from them for output and is not consulted when a file is read back. A
 * baseline therefore has to be read before findings are taken from it.
 */
#include "linkaudit/baseline.hpp"

#include "core/csdb/objects.hpp"

#include <cstdint>
#include <cstdio>
#include <tuple>

namespace pellux::linkaudit {
namespace {

// FNV-1a over `text` from `basis`: two of them make the fingerprint's 128 bits. No secret is
// involved; the fingerprint only has to be stable and unlikely to meet another.
uint64_t fnv1a(std::string_view text, uint64_t basis) {
    uint64_t hash = basis;
    for (char c : text) {
        // The cast stops a signed char from being sign-extended, which would change the hash of
        // non-ASCII text from one platform to another. The multiplication wraps modulo 2^64, as
        // unsigned arithmetic defines.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// The fields of `key` joined by NUL bytes, which no field holds, with a mark for an absent
// issue or language: what the fingerprint hashes.
std::string joined(const FindingKey& key) {
    // The separators keep "AB" then "C" apart from "A" then "BC". A present value gets "=" in
    // front, so an empty issue ("=") or one written "-" ("=-") differs from an absent one ("-").
    // Changing the marks or the order of the fields changes the fingerprints.
    std::string text = key.citing;
    auto part = [&](const std::string& value) { text.append(1, '\0').append(value); };
    auto optional = [&](const std::optional<std::string>& value) {
        part(value ? "=" + *value : std::string("-"));
    };
    part(kind_word(key.kind));
    part(key.code);
    optional(key.issue);
    optional(key.language);
    part(key.reason);
    return text;
}

// Inverts kind_word by trying each listed kind. A kind left out of the list comes back as NONE,
// and entry_of then refuses its line.
Kind kind_named(const std::string& word) {
    for (Kind kind : {Kind::DATA_MODULE, Kind::PUB_MODULE, Kind::EXTERNAL_PUB, Kind::GRAPHIC,
                      Kind::INTERNAL, Kind::FRAGMENT, Kind::APPLICABILITY, Kind::COMMENT}) {
        if (word == kind_word(kind))
            return kind;
    }
    return Kind::NONE;
}

std::optional<std::string> optional_text(const Json& value) {
    if (value.is_string())
        return value.get<std::string>();
    return std::nullopt;
}

// The key of one line of a baseline file; nullopt when the line is not an entry.
std::optional<std::pair<FindingKey, size_t>> entry_of(const std::string& line) {
    // With exceptions switched off, malformed text gives a discarded value, which is not an object
    // and so fails the next test.
    Json record = Json::parse(line, nullptr, false);
    if (!record.is_object())
        return std::nullopt;
    auto text = [&](const char* name) { return record.contains(name) && record[name].is_string(); };
    auto optional = [&](const char* name) {
        return record.contains(name) && (record[name].is_string() || record[name].is_null());
    };
    // The types are checked before any get, which would throw on a mismatch. A count of -1 or 1.5
    // is refused, while 0 is accepted. The fingerprint field is neither required nor compared.
    if (!text("citing") || !text("kind") || !text("code") || !optional("issue") ||
        !optional("language") || !text("reason") || !record.contains("count") ||
        !record["count"].is_number_unsigned())
        return std::nullopt;
    FindingKey key{
        record["citing"].get<std::string>(), kind_named(record["kind"].get<std::string>()),
        record["code"].get<std::string>(),   optional_text(record["issue"]),
        optional_text(record["language"]),   record["reason"].get<std::string>()};
    if (key.kind == Kind::NONE)
        return std::nullopt;
    return std::make_pair(std::move(key), record["count"].get<size_t>());
}

} // namespace

bool FindingKey::operator<(const FindingKey& other) const {
    // Every field takes part, because the map treats two keys as one when neither is less. An
    // absent issue or language sorts before any present one.
    return std::tie(citing, kind, code, issue, language, reason) <
           std::tie(other.citing, other.kind, other.code, other.issue, other.language,
                    other.reason);
}

FindingKey finding_key(const std::string& citing, const InvalidReference& ref) {
    // A fragment is told apart from the others of its module by its id.
    std::string code = ref.kind == Kind::FRAGMENT ? ref.code + "#" + ref.detail : ref.code;
    return {citing, ref.kind, code, ref.issue, ref.language, reason_name(ref.reason)};
}

std::string fingerprint(const FindingKey& key) {
    std::string text = joined(key);
    // Room for two zero-padded groups of 16 digits and the terminating NUL.
    char digits[33];
    std::snprintf(digits, sizeof digits, "%016llx%016llx",
                  static_cast<unsigned long long>(fnv1a(text, 0xcbf29ce484222325ULL)),
                  static_cast<unsigned long long>(fnv1a(text, 0x84222325cbf29ce4ULL)));
    return digits;
}

Result Baseline::read(const std::string& path) {
    size_t number = 0;
    Result bad_line;
    Result read = read_lines(path, [&](std::string_view line) {
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos)
            return;
        std::optional<std::pair<FindingKey, size_t>> entry = entry_of(std::string(line));
        if (entry)
            counts_[entry->first] += entry->second;
        else if (bad_line)
            bad_line =
                Result::failed("line " + std::to_string(number) + " is not a baseline entry");
    });
    // A failure to read the file takes precedence over a bad line met before it.
    return read ? bad_line : read;
}

void Baseline::add(const FindingKey& key) {
    ++counts_[key];
}

bool Baseline::take(const FindingKey& key) {
    auto found = counts_.find(key);
    // An entry taken down to zero stays in the map, so both cases mean nothing is left. Without
    // the zero test the unsigned count would wrap round. A count of 2 gives true, true, then
    // false.
    if (found == counts_.end() || found->second == 0)
        return false;
    --found->second;
    return true;
}

std::vector<FindingKey> Baseline::left() const {
    std::vector<FindingKey> keys;
    for (const auto& [key, count] : counts_)
        keys.insert(keys.end(), count, key);
    return keys;
}

std::string Baseline::text() const {
    std::string text;
    for (const auto& [key, count] : counts_) {
        // Entries that were used up by take, or read with a count of 0, are left out of the file.
        if (count == 0)
            continue;
        text += json_line(Json{{"citing", key.citing},
                               {"kind", kind_word(key.kind)},
                               {"code", key.code},
                               {"issue", json_or_null(key.issue)},
                               {"language", json_or_null(key.language)},
                               {"reason", key.reason},
                               {"count", count},
                               {"fingerprint", fingerprint(key)}});
    }
    return text;
}

} // namespace pellux::linkaudit
