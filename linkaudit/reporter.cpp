/*
 * Turns the results of reading sources and checking targets into rendered output, running totals
 * and the verdict on the run. Each target passes through the baseline first, then the printed
 * lines, then the counts, so that a finding marked known is already left out further on.
 * Unreadable names from sources, targets and lists meet in one set, which keeps each name to a
 * single count. The totals gather in one summary, which the end of the run completes and hands to
 * the renderer together with the verdict.
 */
#include "linkaudit/reporter.hpp"

#include "core/run/frame.hpp"
#include "core/run/output.hpp"
#include "core/write/atomic_file.hpp"
#include "linkaudit/linkaudit.hpp"
#include "linkaudit/report.hpp"

namespace pellux::linkaudit {

Reporter::Reporter(const CheckerSettings& settings, const Registry& registry)
    : settings_(settings), registry_(registry), renderer_(make_renderer(settings, registry)),
      progress_(TOOL_NAME, settings.report.progress) {
    // These counts are optional: one holds a number only when its option is on, and later code
    // tests or dereferences it on that basis.
    if (settings.excluding)
        summary_.references_excluded = 0;
    // An engaged `found_` also serves as the sign that a baseline is to be written.
    if (settings.write_baseline)
        found_.emplace();
    if (settings.targets_from)
        summary_.targets_skipped = 0;
}

bool Reporter::read_baseline() {
    if (!settings_.baseline)
        return true;
    Baseline& baseline = baseline_.emplace();
    if (Result read = baseline.read(*settings_.baseline); !read) {
        print_error(TOOL_NAME, "Could not read baseline %s: %s\n", settings_.baseline->c_str(),
                    read.reason().c_str());
        return false;
    }
    // Engaged only after a successful read, so the count of known findings exists before any
    // finding can be marked known.
    summary_.known_findings = 0;
    summary_.fixed_findings = 0;
    return true;
}

void Reporter::mark_known(TargetReport& report) {
    if (!baseline_)
        return;
    // Taking a key uses up its baseline entry; what no target has taken by the end is counted as
    // fixed.
    for (Finding& finding : report.findings) {
        if (finding.type == FindingType::INVALID_REFERENCE)
            finding.known = baseline_->take(
                finding_key(report.citing, explain_invalid(finding, report.path, registry_)));
    }
}

void Reporter::source(const SourceRecord& record, const std::string& path) {
    if (!record.readable) {
        unreadable(path, record.read_failure);
        return;
    }
    renderer_->registered(path, record.entries);
    ++objects_read_;
}

void Reporter::target(TargetReport& report) {
    // Must come before the printing, which leaves out the findings marked here.
    mark_known(report);
    print_target_report(report, settings_, *renderer_);
    if (report.unreadable)
        unreadable(report.path, *report.unreadable);
    if (!report.checked)
        return;
    renderer_->checked(report);
    ++summary_.targets_checked;
    ++objects_read_;
    summary_.references_checked += report.references;
    if (summary_.references_excluded)
        *summary_.references_excluded += report.excluded;
    bool holds_invalid = false;
    for (const Finding& finding : report.findings) {
        if (finding.type != FindingType::INVALID_REFERENCE)
            continue;
        // With no renderer and no new baseline to receive the reference, counting it is enough,
        // and the work of explaining it is saved.
        if (!renderer_->renders_invalid() && !found_ && !finding.known) {
            holds_invalid = true;
            ++summary_.invalid_references;
            continue;
        }
        InvalidReference ref = explain_invalid(finding, report.path, registry_);
        FindingKey key = finding_key(report.citing, ref);
        // Added before the known ones are passed over, so a new baseline keeps the findings that
        // the old one already held.
        if (found_)
            found_->add(key);
        if (finding.known) {
            ++*summary_.known_findings;
            continue;
        }
        // A target with three invalid references, one of them known, adds 2 to the invalid
        // references, 1 to the known findings and 1 to the targets with invalid ones.
        holds_invalid = true;
        ++summary_.invalid_references;
        if (renderer_->renders_invalid()) {
            if (settings_.fingerprints())
                ref.fingerprint = fingerprint(key);
            renderer_->invalid(ref);
        }
    }
    if (holds_invalid)
        ++summary_.targets_with_invalid;
}

void Reporter::unreadable(const std::string& path, const std::string& reason) {
    // The insertion fails for a name seen before, so the first reason given for a path is the one
    // reported.
    if (!unreadable_.insert(path).second)
        return;
    ++summary_.unreadable_files;
    renderer_->unreadable_named({path, reason});
    if (settings_.report.strict) {
        StandardStreams::get().order_streams();
        print_error(TOOL_NAME, "Could not read %s: %s\n", shown_on_err(path).c_str(),
                    reason.c_str());
        record_unreadable({path, reason});
    }
}

void Reporter::unreadable_list(const std::string& path) {
    if (!unreadable_.insert(path).second)
        return;
    ++summary_.unreadable_files;
    renderer_->unreadable_named({path, "Could not read list"});
    if (settings_.report.strict)
        record_unreadable({path, "Could not read list"});
}

void Reporter::record_unreadable(const UnreadableFile& file) {
    renderer_->unreadable(file);
}

void Reporter::check_something_read() {
    if (!settings_.report.strict || objects_read_ > 0)
        return;
    nothing_read_ = true;
    StandardStreams::get().order_streams();
    print_error(TOOL_NAME, "No object was read.\n");
    renderer_->nothing_read();
}

void Reporter::progress(size_t done, size_t total, const char* phase) {
    progress_.update(done, total, phase);
}

// Without --strict, unreadable files do not count here, and without --baseline either, the answer
// is false however many references are invalid.
bool Reporter::fails() const {
    // A run that writes the baseline takes its invalid references as they are.
    bool invalid = summary_.invalid_references > 0 && !settings_.write_baseline;
    if (settings_.report.strict)
        return invalid || summary_.unreadable_files > 0 || nothing_read_;
    return settings_.baseline && invalid;
}

void Reporter::finish_baseline() {
    if (baseline_) {
        // Right only after the last target: before that, entries still to be found would pass for
        // fixed.
        std::vector<FindingKey> fixed = baseline_->left();
        summary_.fixed_findings = fixed.size();
        if (settings_.verbose) {
            for (const FindingKey& key : fixed)
                print_out("Fixed: invalid reference to " + std::string(kind_word(key.kind)) + " " +
                          shown_on_out(key.code) + " in " + shown_on_out(key.citing) + " [" +
                          key.reason + "]\n");
        }
    }
    if (!found_)
        return;
    AtomicFile file(*settings_.write_baseline);
    // The commit is tried only after a successful write, and `written` keeps the reason of
    // whichever step failed.
    Result written = file.write(found_->text());
    if (written)
        written = file.commit();
    if (!written) {
        baseline_write_failed_ = true;
        StandardStreams::get().order_streams();
        print_error(TOOL_NAME, "Could not write %s: %s\n", settings_.write_baseline->c_str(),
                    written.reason().c_str());
    }
}

void Reporter::finish(size_t files_written) {
    progress_.erase();
    summary_.objects_registered = registry_.size();
    summary_.files_written = files_written;
    // Has to precede the renderer's end, because it fills in the fixed findings of the summary
    // passed there.
    finish_baseline();
    renderer_->finish(summary_,
                      settings_.report.strict ? std::optional<bool>(!fails()) : std::nullopt);
}

} // namespace pellux::linkaudit
