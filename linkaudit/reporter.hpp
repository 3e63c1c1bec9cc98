// The committer's side of the report formats and of the run's figures: renders invalid
// references in the gnu, github, json, sarif and html formats (the text format is the checker's
// own), counts what --summary shows, reports unreadable files under --strict, keeps the progress
// line, and writes the end of the report.
#pragma once

#include "core/run/progress.hpp"
#include "linkaudit/baseline.hpp"
#include "linkaudit/findings.hpp"
#include "linkaudit/formats.hpp"
#include "linkaudit/html_report.hpp"
#include "linkaudit/registry.hpp"
#include "linkaudit/settings.hpp"

#include <optional>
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
    // A query's answer shows them itself.
    bool renders_invalid() const {
        return settings_.report.format != Format::TEXT && settings_.query == Query::NONE;
    }

    // A source was registered with `entries` (before they go into the registry): the html
    // report draws the trees of the publication modules among the targets.
    void registered(const std::string& path, const std::vector<RegistryEntry>& entries);

    // The html report: whether the target `path` may be a publication module whose tree it
    // draws (named as one, or registered as one). Read by the workers once the sources are
    // registered.
    bool may_be_publication(const std::string& path) const;

    // What checking one target found, in commit order: an unreadable target is counted (see
    // unreadable); a checked one is counted with its references, and its invalid references
    // are counted and, in the gnu, github, json, sarif and html formats, reported with their
    // reasons.
    void target(const TargetReport& report);

    // The named file `path` could not be read or parsed (`reason`, libxml2's words). Counted
    // once per name; with --strict reported as "Could not read <path>: <reason>" (and in the
    // json and sarif reports as a record, a notification, of its own).
    void unreadable(const std::string& path, const std::string& reason);
    // The list `path` could not be read, which has been reported already: counted once (and
    // with --strict recorded in the json and sarif reports).
    void unreadable_list(const std::string& path);

    // --targets-from named something that is no CSDB object, which is not checked.
    void skipped_target() { ++*summary_.targets_skipped; }

    // A source was read (and registered what it holds).
    void source_read() { ++objects_read_; }

    // With --strict, a run that read no object at all is a problem: reports it as "No object
    // was read." Call once, after the last target.
    void check_something_read();

    // A target was written back (or is to be put in place with its batch); write_failed
    // takes one back whose batch then failed.
    void written() { ++summary_.files_written; }
    void write_failed() { --summary_.files_written; }

    // `done` of `total` objects of `phase` ("registering", "checking") are done.
    void progress(size_t done, size_t total, const char* phase);

    // The end of the report: the json summary line, the whole sarif log or the whole html
    // page on standard output, the --summary line on standard error (text, gnu and github
    // formats). The html page's publication trees are read here, from the publication
    // modules among the targets, once the registry and every write are complete.
    void finish();

    // Reads the --baseline file, if any; false after reporting that it cannot be read (the
    // run then ends with status 2 before any object is read).
    bool read_baseline();

    // Committer side, before the report is rendered in any form: marks the invalid
    // references that the baseline holds as known.
    void mark_known(TargetReport& report);

    // Whether the run ends with status 1 for what it reported: with --strict any problem
    // (an invalid reference that is not known, an unreadable file, no object read); with
    // --baseline alone a new invalid reference. With --write-baseline invalid references
    // are no problem.
    bool fails() const;

    // Whether the --write-baseline file could not be written (status 3), as reported.
    bool baseline_write_failed() const { return baseline_write_failed_; }

  private:
    void render(const InvalidReference& ref);
    // Counts the baseline entries found no more (listing them with -v) and writes the
    // --write-baseline file.
    void finish_baseline();
    void record_unreadable(const UnreadableFile& file);
    std::vector<PublicationTree> publication_trees();

    const CheckerSettings& settings_;
    const Registry& registry_;
    RunSummary summary_;
    SarifLog sarif_;
    HtmlReport html_;
    std::set<std::string> publication_sources_;    // html: sources registered as pm
    std::vector<std::string> publication_targets_; // html: checked targets that may be pm
    // html in a run that writes nothing: the trees the workers drew, in the order of those.
    std::vector<PublicationTree> trees_;
    std::set<std::string> unreadable_;
    size_t objects_read_ = 0; // sources read and targets checked
    bool nothing_read_ = false;
    std::optional<Baseline> baseline_; // --baseline: what is left of it to be found
    std::optional<Baseline> found_;    // --write-baseline: every invalid reference found
    bool baseline_write_failed_ = false;
    ProgressLine progress_;
};

} // namespace pellux::linkaudit
