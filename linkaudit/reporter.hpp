// The committer's side of the report formats and of the run's figures: renders invalid
// references in the gnu, json, sarif and html formats (the text format is the checker's own),
// counts what --summary shows, reports unreadable files under --strict, keeps the progress
// line, and writes the end of the report.
#pragma once

#include "core/progress.hpp"
#include "linkaudit/findings.hpp"
#include "linkaudit/formats.hpp"
#include "linkaudit/html_report.hpp"
#include "linkaudit/registry.hpp"
#include "linkaudit/settings.hpp"

#include <set>
#include <string>
#include <vector>

namespace pellux::linkaudit {

class Reporter {
  public:
    // Reads `settings` and `registry`, which must outlive the reporter.
    Reporter(const CheckerSettings& settings, const Registry& registry);
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    // Whether invalid references are reported here rather than in the text forms.
    bool renders_invalid() const { return settings_.report.format != Format::TEXT; }

    // A source was registered with `entries` (before they go into the registry): the html
    // report draws the trees of the publication modules among the targets.
    void registered(const std::string& path, const std::vector<RegistryEntry>& entries);

    // What checking one target found, in commit order: an unreadable target is counted (see
    // unreadable); a checked one is counted with its references, and its invalid references
    // are counted and, in the gnu, json, sarif and html formats, reported with their reasons.
    void target(const TargetReport& report);

    // The named file `path` could not be read or parsed (`reason`, libxml2's words). Counted
    // once per name; with --strict reported as "Could not read <path>: <reason>".
    void unreadable(const std::string& path, const std::string& reason);
    // The list `path` could not be read, which has been reported already: counted once.
    void unreadable_list(const std::string& path);

    // A target was written back (or is to be put in place with its batch); write_failed
    // takes one back whose batch then failed.
    void written() { ++summary_.files_written; }
    void write_failed() { --summary_.files_written; }

    // `done` of `total` objects of `phase` ("registering", "checking") are done.
    void progress(size_t done, size_t total, const char* phase);

    // The end of the report: the json summary line, the whole sarif log or the whole html
    // page on standard output, the --summary line on standard error (text and gnu formats).
    // The html page's publication trees are read here, from the publication modules among
    // the targets, once the registry and every write are complete.
    void finish();

    // Whether the run reported a problem that --strict turns into status 1.
    bool problems() const {
        return summary_.invalid_references > 0 || summary_.unreadable_files > 0;
    }

  private:
    void render(const Finding& finding, const std::string& target);
    std::vector<PublicationTree> publication_trees() const;

    const CheckerSettings& settings_;
    const Registry& registry_;
    RunSummary summary_;
    SarifLog sarif_;
    HtmlReport html_;
    std::set<std::string> publication_sources_;    // html: sources registered as pm
    std::vector<std::string> publication_targets_; // html: checked targets that may be pm
    std::set<std::string> unreadable_;
    ProgressLine progress_;
};

} // namespace pellux::linkaudit
