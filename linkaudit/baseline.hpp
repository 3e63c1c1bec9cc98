// The baseline of a CSDB's known invalid references: a file of the findings of one run, so
// that later runs report only what is new. Each finding is known by its fingerprint, which
// survives what a CSDB sees every day (lines moving, the citing module upissued, files
// renamed or moved): the citing object's code and language without its issue, the reference
// as written (kind, code, issue, language) and the reason, never the file name or the line.
#pragma once

#include "core/base/result.hpp"
#include "core/run/json_output.hpp"
#include "linkaudit/reasons.hpp"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace pellux::linkaudit {

// What identifies one invalid reference across runs.
struct FindingKey {
    std::string citing; // the citing object's code with its language, without its issue
    Kind kind = Kind::NONE;
    std::string code;
    std::optional<std::string> issue;
    std::optional<std::string> language;
    std::string reason; // its name ("unknown-code")

    bool operator<(const FindingKey& other) const;
};

// The key of `ref`, found in the object whose code and language are `citing`.
FindingKey finding_key(const std::string& citing, const InvalidReference& ref);

// The fingerprint of `key`: 32 hexadecimal digits, the same in every run and on every
// machine; sarif's partialFingerprints and the baseline's lines carry it.
std::string fingerprint(const FindingKey& key);

// The findings of a run or of a baseline file, with how often each fingerprint occurs: one
// module may cite the same missing object twice, and issues of one module kept side by side
// cite it once each.
class Baseline {
  public:
    // Reads the baseline file `path` (see text()) into this one. Fails with the system's
    // reason, or with "line N is not a baseline entry" for a line that is not one.
    Result read(const std::string& path);

    // Notes one more occurrence of `key`.
    void add(const FindingKey& key);

    // Takes one occurrence of `key` out: true when the baseline held one more, so the finding
    // is known; false when it is new.
    bool take(const FindingKey& key);

    // The occurrences left, each once per count, in the file's order.
    std::vector<FindingKey> left() const;

    // The file: one JSON object a line, sorted, with the fields citing, kind, code, issue,
    // language (null when the reference names none), reason, count and fingerprint.
    std::string text() const;

  private:
    std::map<FindingKey, size_t> counts_;
};

} // namespace pellux::linkaudit
