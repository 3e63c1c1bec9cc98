#include "linkaudit/driver.hpp"

#include "core/run/frame.hpp"
#include "core/run/pipeline.hpp"
#include "linkaudit/checker.hpp"
#include "linkaudit/linkaudit.hpp"
#include "linkaudit/plan.hpp"
#include "linkaudit/queries.hpp"
#include "linkaudit/reporter.hpp"

#include <optional>
#include <utility>

namespace pellux::linkaudit {
namespace {

// One run of the checker: its source phase, then its target phase.
class CheckerRun {
  public:
    CheckerRun(const CheckerSettings& settings, const std::vector<std::string>& operands)
        : checker_(settings), settings_(checker_.settings()),
          reporter_(settings_, checker_.registry()),
          answers_(settings_, checker_.registry(), checker_.graph()), plan_(settings_, operands) {}

    // Runs both phases and returns the run's exit status.
    int run() {
        if (!reporter_.read_baseline() || !plan_.plan_sources())
            return 2;
        answers_.begin();
        // Before any object is read: a write in place left unfinished leaves its file
        // neither old nor new.
        checker_.finish_unfinished_writes(plan_.objects_and_named(plan_.sources()));
        register_sources();
        plan_.plan_targets([&] { reporter_.skipped_target(); });
        checker_.finish_unfinished_writes(plan_.objects_and_named(plan_.targets()));
        bool completed = check_targets();
        // Targets finished before a -F stop stay written, like all the others.
        checker_.finish_writes();
        if (completed)
            reporter_.check_something_read();
        bool answered = answers_.finish();
        reporter_.finish(checker_.files_written());
        if (checker_.write_failed() || reporter_.baseline_write_failed())
            return 3;
        if (!completed || !answered || reporter_.fails())
            return 1;
        // A dry run says by its status whether anything would change.
        if (settings_.dry_run && checker_.would_change())
            return 1;
        return 0;
    }

  private:
    void register_sources() {
        const PhaseObjects& sources = plan_.sources();
        // Targets recorded while registering are checked by the workers that read them.
        for (size_t i = 0; i < sources.size(); ++i) {
            if (Step step = sources[i]; step.record_references)
                checker_.prepare_graphics(std::string(step.path));
        }
        records_.resize(sources.size());
        readable_.resize(sources.size());
        run_ordered<SourceRecord>(
            sources.size(), limits(plan_.sources_in_order()),
            [&](Worker& worker, size_t i) {
                Step step = sources[i];
                if (!step.is_object())
                    return SourceRecord{};
                return checker_.read_source(worker, std::string(step.path), step.recoded,
                                            step.record_references);
            },
            [&](size_t i, SourceRecord& record) {
                reporter_.progress(i + 1, sources.size(), "registering");
                Step step = sources[i];
                if (!step.is_object()) {
                    unreadable_list(step);
                    return true;
                }
                std::string path(step.path);
                plan_.note_source_read(i, record.read_as);
                reporter_.source(record, path);
                checker_.register_record(record, path);
                records_[i] = std::move(record.references);
                readable_[i] = record.readable;
                return true;
            });
        // Two targets that are one file: none is settled from its record, each is read again
        // in order, once the write before it is in place.
        if (plan_.finish_source_reads()) {
            for (std::optional<RecordedReferences>& record : records_)
                record.reset();
        }
    }

    // False when -F ended the run.
    bool check_targets() {
        const PhaseObjects& targets = plan_.targets();
        bool serial = plan_.targets_in_order();
        for (size_t i = 0; i < targets.size(); ++i) {
            if (Step step = targets[i]; step.is_object() && !step.record)
                checker_.prepare_graphics(std::string(step.path));
        }
        return run_ordered<TargetReport>(
            targets.size(), limits(serial),
            [&](Worker& worker, size_t i) {
                Step step = targets[i];
                if (!step.is_object())
                    return TargetReport{};
                std::string path(step.path);
                // A source that could not be read cannot be read as a target either: nothing
                // was written in between.
                if (step.record && !readable_[*step.record]) {
                    TargetReport skipped;
                    skipped.path = std::move(path);
                    return skipped;
                }
                // In update mode a target that an update would change after all is read.
                if (step.record && records_[*step.record]) {
                    if (std::optional<TargetReport> report =
                            checker_.check_recorded(worker, path, *records_[*step.record]))
                        return std::move(*report);
                }
                return checker_.read_target(worker, path);
            },
            [&](size_t i, TargetReport& report) {
                reporter_.progress(i + 1, targets.size(), "checking");
                Step step = targets[i];
                if (!step.is_object()) {
                    unreadable_list(step);
                    return true;
                }
                if (step.record)
                    records_[*step.record].reset();
                reporter_.target(report);
                answers_.take(report);
                if (!checker_.commit_target(report))
                    return false;
                // Run on the calling thread, the next target is read only after this commit.
                if (serial && i + 1 < targets.size()) {
                    Step next = targets[i + 1];
                    if (next.is_object() &&
                        checker_.must_finish_writes_before(std::string(next.path)))
                        checker_.finish_writes();
                }
                return true;
            });
    }

    // A list that could not be read: its message, in its place among the objects.
    void unreadable_list(const Step& step) {
        std::string list(step.path);
        print_error(TOOL_NAME, "Could not read list: %s\n", list.c_str());
        reporter_.unreadable_list(list);
    }

    PipelineLimits limits(bool serial) const {
        PipelineLimits limits;
        limits.jobs = serial ? 1 : settings_.jobs;
        // A run that writes nothing costs a few milliseconds a batch: with two batches per
        // worker ahead of the committer, one worker preempted on a busy machine stalled all
        // the others. A writing run's results hold what it writes, and keep the two.
        if (!settings_.update_refs)
            limits.window_batches = 16;
        return limits;
    }

    Checker checker_;
    const CheckerSettings& settings_;
    Reporter reporter_;    // the run's report, in its format
    QueryAnswers answers_; // a query's answer, in its format
    RunPlan plan_;
    // Per source: the references recorded for the target phase, dropped once checked.
    std::vector<std::optional<RecordedReferences>> records_;
    std::vector<bool> readable_; // per source, whether it could be read
};

} // namespace

int run_checker(const CheckerSettings& settings, const std::vector<std::string>& operands) {
    return CheckerRun(settings, operands).run();
}

} // namespace pellux::linkaudit
