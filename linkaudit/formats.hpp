// The checker's report formats besides its text: gnu lines, GitHub workflow commands, JSON
// Lines and a SARIF 2.1.0 log,
// and the run's summary figures in each form. Each function gives the text to write; the
// committer writes it.
#pragma once

#include "core/run/json_output.hpp"
#include "linkaudit/reasons.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pellux::linkaudit {

// The figures of one run, for --summary and the end of the json and sarif reports.
struct RunSummary {
    size_t objects_registered = 0;   // addresses in the registry
    size_t targets_checked = 0;      // targets read and checked
    size_t references_checked = 0;   // reference elements resolved
    size_t invalid_references = 0;   // of them, matching nothing
    size_t targets_with_invalid = 0; // targets holding at least one
    size_t unreadable_files = 0;     // named files that could not be read or parsed
    size_t files_written = 0;        // targets written back
    // Shown only where the run's options ask for them (--exclude, --exclude-from):
    std::optional<size_t> references_excluded; // references left unchecked
    std::optional<size_t> targets_skipped;     // --targets-from names that are no CSDB object
    // (--baseline) invalid references that the baseline holds, and its entries found no more
    std::optional<size_t> known_findings;
    std::optional<size_t> fixed_findings;
};

// A named file that could not be read, with the reason (the system's or libxml2's words).
struct UnreadableFile {
    std::string file;
    std::string reason;
};

// "invalid reference to data module CODE (REASON)" (or another subject, see
// reference_subject): the message of the gnu and sarif forms.
std::string invalid_message(const InvalidReference& ref);

// "FILE:LINE: error: invalid reference to data module CODE (REASON) [reason-name]" and a
// line end, with the control characters of the name and the message escaped, so that the
// line is one finding of a real target whatever the names hold.
std::string gnu_line(const InvalidReference& ref);

// "::error file=FILE,line=LINE,title=REASON::MESSAGE" and a line end: a GitHub Actions
// workflow command that annotates the reference's line. Values are escaped as GitHub
// documents ('%', CR and LF everywhere, ':' and ',' in properties), and the other control
// characters of the name and the message as gnu_line escapes them.
std::string github_line(const InvalidReference& ref);

// The JSON Lines record of one invalid reference: type "invalid-reference", file, line, kind,
// code, issue, language (null when the reference names none), reason, registered; for the
// kinds that --check adds also detail and target_type (null when it has none).
Json invalid_json(const InvalidReference& ref);

// The JSON Lines record of the summary: type "summary" and the figures under their names.
Json summary_json(const RunSummary& summary);

// "<tool>: objects registered N, targets checked N, ..." and a line end: the --summary line
// of standard error.
std::string summary_text(const RunSummary& summary);

// The base that relative artifact locations of a SARIF log are relative to: the working
// directory, given in the log's originalUriBaseIds.
inline constexpr const char* SARIF_URI_BASE = "%SRCROOT%";

// The key of a result's partialFingerprints: the finding's fingerprint (linkaudit/baseline.hpp),
// which survives moved lines, renamed files and upissued citing modules.
inline constexpr const char* SARIF_FINGERPRINT = "pelluxFinding/v1";

// A SARIF 2.1.0 log of one run: one rule per reason of the kinds checked, one result per
// invalid reference, added in report order.
class SarifLog {
  public:
    // `checks`: the CheckKind bits of the run.
    explicit SarifLog(unsigned checks);
    void add(const InvalidReference& ref);
    // A file that could not be read, as a tool execution notification (--strict).
    void add(const UnreadableFile& file);
    // A problem of the whole run (--strict), as a tool execution notification.
    void add_notification(const std::string& message);
    // The whole log: the summary in the run's properties and, when `invocation` (--strict),
    // an invocation with the notifications that tells whether the run succeeded.
    std::string finish(const RunSummary& summary, std::optional<bool> invocation = std::nullopt);

  private:
    Json results_;
    Json notifications_;
    std::vector<Reason> rules_;   // the reasons of the kinds checked, in table order
    std::vector<int> rule_index_; // per reason, its place among rules_ (-1: not checked)
};

// A SARIF artifact location of the file name `path`: relative to SARIF_URI_BASE, or an
// absolute file: URI.
Json artifact_location(const std::string& path);

// A relative URI reference for the file name `path` (an absolute one as a file: URI), with
// every byte outside the unreserved characters and "/" percent-encoded.
std::string file_uri(const std::string& path);

} // namespace pellux::linkaudit
