// The committer's side of the report: the run's renderer (chosen once, by --format), the
// figures that --summary shows, unreadable files under --strict, the baseline, the progress
// line, and the end of the report.
#pragma once

#include "core/run/progress.hpp"
#include "linkaudit/baseline.hpp"
#include "linkaudit/checker.hpp"
#include "linkaudit/findings.hpp"
#include "linkaudit/formats.hpp"
#include "linkaudit/registry.hpp"
#include "linkaudit/renderer.hpp"
#include "linkaudit/settings.hpp"

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace pellux::linkaudit {

class Reporter {
  public:
    // Reads `settings` and `registry`, which must outlive the reporter.
    Reporter(const CheckerSettings& settings, const Registry& registry);
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    // What reading one source found, in commit order, before its entries go into the
    // registry: an unreadable source is counted (see unreadable), a readable one counts as
    // an object read.
    void source(const SourceRecord& record, const std::string& path);

    // What checking one target found, in commit order: marks the invalid references that
    // the baseline holds as known (they are left out of every form), prints the target's
    // lines (print_target_report), counts an unreadable target (see unreadable) or a checked
    // one with its references, and counts and renders its invalid references.
    void target(TargetReport& report);

    // The named file `path` could not be read or parsed (`reason`, libxml2's words). Counted
    // once per name; with --strict reported as "Could not read <path>: <reason>" (and in the
    // json and sarif reports as a record, a notification, of its own).
    void unreadable(const std::string& path, const std::string& reason);
    // The list `path` could not be read, which has been reported already: counted once (and
    // with --strict recorded in the json and sarif reports).
    void unreadable_list(const std::string& path);

    // --targets-from named something that is no CSDB object, which is not checked.
    void skipped_target() { ++*summary_.targets_skipped; }

    // With --strict, a run that read no object at all is a problem: reports it as "No object
    // was read." Call once, after the last target.
    void check_something_read();

    // `done` of `total` objects of `phase` ("registering", "checking") are done.
    void progress(size_t done, size_t total, const char* phase);

    // The end of the report, with the `files_written` of the run: the renderer's (the json
    // summary line, the whole sarif log or the whole html page on standard output, the
    // --summary line on standard error in the other forms). Call once the registry and
    // every write are complete.
    void finish(size_t files_written);

    // Reads the --baseline file, if any; false after reporting that it cannot be read (the
    // run then ends with status 2 before any object is read).
    bool read_baseline();

    // Whether the run ends with status 1 for what it reported: with --strict any problem
    // (an invalid reference that is not known, an unreadable file, no object read); with
    // --baseline alone a new invalid reference. With --write-baseline invalid references
    // are no problem.
    bool fails() const;

    // Whether the --write-baseline file could not be written (status 3), as reported.
    bool baseline_write_failed() const { return baseline_write_failed_; }

  private:
    void mark_known(TargetReport& report);
    // Counts the baseline entries found no more (listing them with -v) and writes the
    // --write-baseline file.
    void finish_baseline();
    void record_unreadable(const UnreadableFile& file);

    const CheckerSettings& settings_;
    const Registry& registry_;
    std::unique_ptr<Renderer> renderer_;
    RunSummary summary_;
    std::set<std::string> unreadable_;
    size_t objects_read_ = 0; // sources read and targets checked
    bool nothing_read_ = false;
    std::optional<Baseline> baseline_; // --baseline: what is left of it to be found
    std::optional<Baseline> found_;    // --write-baseline: every invalid reference found
    bool baseline_write_failed_ = false;
    ProgressLine progress_;
};

} // namespace pellux::linkaudit
