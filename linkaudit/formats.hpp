// The checker's report formats besides its text: gnu lines, JSON Lines and a SARIF 2.1.0 log,
// and the run's summary figures in each form. Each function gives the text to write; the
// committer writes it.
#pragma once

#include "core/json_output.hpp"
#include "linkaudit/reasons.hpp"

#include <cstddef>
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
};

// "invalid reference to data module CODE (REASON)" (or another subject, see
// reference_subject): the message of the gnu and sarif forms.
std::string invalid_message(const InvalidReference& ref);

// "FILE:LINE: error: invalid reference to data module CODE (REASON)" and a line end.
std::string gnu_line(const InvalidReference& ref);

// The JSON Lines record of one invalid reference: type "invalid-reference", file, line, kind,
// code, issue, language (null when the reference names none), reason, registered; for the
// kinds that --check adds also detail and target_type (null when it has none).
Json invalid_json(const InvalidReference& ref);

// The JSON Lines record of the summary: type "summary" and the figures under their names.
Json summary_json(const RunSummary& summary);

// "<tool>: objects registered N, targets checked N, ..." and a line end: the --summary line
// of standard error.
std::string summary_text(const RunSummary& summary);

// A SARIF 2.1.0 log of one run: one result per invalid reference, added in report order.
// Its rules are the reasons of the kinds checked.
class SarifLog {
  public:
    // `checks`: the CheckKind bits of the run.
    explicit SarifLog(unsigned checks);
    void add(const InvalidReference& ref);
    // The whole log, the summary in the run's properties.
    std::string finish(const RunSummary& summary);

  private:
    Json results_;
    std::vector<Reason> rules_;   // the reasons of the kinds checked, in table order
    std::vector<int> rule_index_; // per reason, its place among rules_ (-1: not checked)
};

// A relative URI reference for the file name `path` (an absolute one as a file: URI), with
// every byte outside the unreserved characters and "/" percent-encoded.
std::string file_uri(const std::string& path);

} // namespace pellux::linkaudit
