#include "linkaudit/driver.hpp"

#include "core/base/directory_walk.hpp"
#include "core/csdb/objects.hpp"
#include "core/run/frame.hpp"
#include "core/run/output.hpp"
#include "core/run/pipeline.hpp"
#include "linkaudit/checker.hpp"
#include "linkaudit/linkaudit.hpp"
#include "linkaudit/reporter.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <set>
#include <utility>

namespace pellux::linkaudit {
namespace {

// The CSDB object files of `directory` (with `recursive`, of its subdirectories too, depth
// first), as "<directory>/<entry>" in the order the platform lists them; nullopt when it
// cannot be opened. The list is read once and serves both phases: write-back renames new
// files into the directory, which a second listing might show again.
std::optional<std::vector<std::string>> directory_objects(const std::string& directory,
                                                          bool recursive) {
    std::vector<std::string> paths;
    auto visit = [&](std::string_view name, const std::string& path) {
        if (!is_csdb_object(name))
            return Visit::DESCEND;
        paths.push_back(path);
        return Visit::TAKEN;
    };
    if (walk_tree(directory, directory + "/", recursive, visit) == WalkEnd::UNOPENED)
        return std::nullopt;
    return paths;
}

// One step of a phase, in order: an object, or a message that stands between two objects
// (a list that could not be read).
struct Step {
    std::string path;
    std::string message;
    bool moved = false;             // the -s object
    std::optional<size_t> record;   // target: the source record that holds its references
    bool record_references = false; // source: keep its references for the target phase
};

// Whether the steps read standard input more than once: each read must then follow the
// one before, so the phase runs on the calling thread.
bool reads_input_twice(const std::vector<Step>& steps) {
    int reads = 0;
    for (const Step& step : steps)
        reads += step.message.empty() && step.path == "-" ? 1 : 0;
    return reads > 1;
}

// Whether two targets (or a target and the -m object) are one file. A written target must
// then be in place before the file is read again, so the phase runs on the calling thread.
bool shares_files(const std::vector<Step>& steps, const std::optional<std::string>& recode) {
    std::set<std::pair<dev_t, ino_t>> seen;
    auto is_new = [&](const std::string& path) {
        struct stat st;
        if (path == "-" || stat(path.c_str(), &st) != 0)
            return true;
        return seen.insert({st.st_dev, st.st_ino}).second;
    };
    if (recode)
        is_new(*recode);
    for (const Step& step : steps) {
        if (step.message.empty() && !is_new(step.path))
            return true;
    }
    return false;
}

class Run {
  public:
    Run(const CheckerSettings& settings, const std::vector<std::string>& operands)
        : checker_(settings), settings_(checker_.settings()),
          reporter_(settings_, checker_.registry()), operands_(operands) {}

    int go() {
        if (!reporter_.read_baseline() || !plan_sources())
            return 2;
        checker_.begin_query();
        // Before any object is read: a write in place left unfinished leaves its file
        // neither old nor new.
        checker_.finish_unfinished_writes(paths_of(sources_));
        register_sources();
        plan_targets();
        checker_.finish_unfinished_writes(paths_of(targets_));
        bool completed = check_targets();
        // Targets finished before a -F stop stay written, like all the others.
        checker_.finish_writes();
        if (completed)
            reporter_.check_something_read();
        bool answered = checker_.answer_query();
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
    // False when the -d directory cannot be opened.
    bool plan_sources() {
        if (settings_.directory) {
            directory_paths_ = directory_objects(*settings_.directory, settings_.recursive);
            if (!directory_paths_) {
                print_error(TOOL_NAME, "Directory %s does not exist.\n",
                            settings_.directory->c_str());
                return false;
            }
            for (const std::string& path : *directory_paths_)
                sources_.push_back({path, {}, false, {}, false});
        }
        if (settings_.source_object)
            sources_.push_back({*settings_.source_object, {}, true, {}, false});
        else if (settings_.list_input)
            read_lists(sources_);
        else
            for (const std::string& operand : operands_)
                sources_.push_back({operand, {}, false, {}, false});
        return true;
    }

    // The targets in order: the -t object; else the directory's objects; else the names of
    // the lists (read again when the sources were the -s object); else the operands. Where
    // the targets are the sources read in the same order, nothing is written and the source
    // is not standard input (read once), the references recorded while registering serve
    // and the target is not read again.
    void plan_targets() {
        if (settings_.targets_from) {
            read_targets_list(*settings_.targets_from);
            return;
        }
        if (settings_.target_object) {
            targets_.push_back({*settings_.target_object, {}, false, {}, false});
            return;
        }
        if (settings_.list_input && !directory_paths_ && settings_.source_object) {
            read_lists(targets_);
            return;
        }
        if (!directory_paths_ && !settings_.list_input && settings_.source_object) {
            for (const std::string& operand : operands_)
                targets_.push_back({operand, {}, false, {}, false});
            return;
        }
        for (size_t i = 0; i < same_as_sources(); ++i) {
            if (!sources_[i].message.empty())
                continue;
            targets_.push_back({sources_[i].path, {}, false, {}, false});
            if (sources_[i].record_references)
                targets_.back().record = i;
        }
    }

    // How many of the first sources are the targets too, in the same order (message steps
    // left out); 0 when the targets are others.
    size_t same_as_sources() const {
        if (settings_.target_object || settings_.targets_from)
            return 0;
        if (directory_paths_)
            return directory_paths_->size();
        if (settings_.source_object)
            return 0;
        return sources_.size();
    }

    // Marks the sources whose references the target phase can use (see plan_targets). In
    // update mode a record serves only a target that nothing else writes before it is
    // checked: one whose file no other target shares, with no -m object.
    void mark_recorded_sources() {
        size_t targets = same_as_sources();
        if (settings_.update_refs) {
            if (settings_.recode_object || targets == 0)
                return;
            targets_share_files_ = shares_files(
                std::vector<Step>(sources_.begin(),
                                  sources_.begin() + static_cast<std::ptrdiff_t>(targets)),
                std::nullopt);
            if (*targets_share_files_)
                return;
        }
        for (size_t i = 0; i < targets; ++i)
            sources_[i].record_references = sources_[i].message.empty() && sources_[i].path != "-";
    }

    void register_sources() {
        mark_recorded_sources();
        // Targets recorded while registering are checked by the workers that read them.
        for (const Step& step : sources_) {
            if (step.record_references)
                checker_.prepare_graphics(step.path);
        }
        records_.resize(sources_.size());
        readable_.resize(sources_.size());
        source_costs_.assign(sources_.size(), UNSIZED);
        run_ordered<SourceRecord>(
            sources_.size(), limits(reads_input_twice(sources_)),
            [&](size_t i) { return source_costs_[i] = file_cost(sources_[i].path); },
            [&](Worker& worker, size_t i) {
                const Step& step = sources_[i];
                if (!step.message.empty())
                    return SourceRecord{};
                return checker_.read_source(worker, step.path, step.moved, step.record_references);
            },
            [&](size_t i, SourceRecord& record) {
                reporter_.progress(i + 1, sources_.size(), "registering");
                if (!sources_[i].message.empty()) {
                    print_err(sources_[i].message);
                    reporter_.unreadable_list(sources_[i].path);
                    return true;
                }
                reporter_.source(record, sources_[i].path);
                checker_.register_record(record, sources_[i].path);
                records_[i] = std::move(record.references);
                readable_[i] = record.readable;
                return true;
            });
    }

    // False when -F ended the run.
    bool check_targets() {
        // Asked already when the targets are the sources (less the lists that could not be
        // read).
        bool shared = settings_.update_refs &&
                      (targets_share_files_ ? *targets_share_files_
                                            : shares_files(targets_, settings_.recode_object));
        bool serial = reads_input_twice(targets_) || shared;
        for (const Step& step : targets_) {
            if (step.message.empty() && !step.record)
                checker_.prepare_graphics(step.path);
        }
        // A target that is a source is sized as the source was: a file looked at once.
        auto cost = [&](size_t i) {
            const Step& step = targets_[i];
            if (step.record && source_costs_[*step.record] != UNSIZED)
                return source_costs_[*step.record];
            return file_cost(step.path);
        };
        return run_ordered<TargetReport>(
            targets_.size(), limits(serial), cost,
            [&](Worker& worker, size_t i) {
                const Step& step = targets_[i];
                if (!step.message.empty())
                    return TargetReport{};
                // A source that could not be read cannot be read as a target either: nothing
                // was written in between.
                if (step.record && !readable_[*step.record]) {
                    TargetReport skipped;
                    skipped.path = step.path;
                    return skipped;
                }
                // In update mode a target that an update would change after all is read.
                if (step.record && records_[*step.record]) {
                    if (std::optional<TargetReport> report =
                            checker_.check_recorded(worker, step.path, *records_[*step.record]))
                        return std::move(*report);
                }
                return checker_.read_target(worker, step.path);
            },
            [&](size_t i, TargetReport& report) {
                reporter_.progress(i + 1, targets_.size(), "checking");
                if (!targets_[i].message.empty()) {
                    print_err(targets_[i].message);
                    reporter_.unreadable_list(targets_[i].path);
                    return true;
                }
                if (targets_[i].record)
                    records_[*targets_[i].record].reset();
                reporter_.target(report);
                if (!checker_.commit_target(report))
                    return false;
                // Run on the calling thread, the next target is read only after this commit.
                if (serial && i + 1 < targets_.size() && targets_[i + 1].message.empty() &&
                    checker_.must_finish_writes_before(targets_[i + 1].path))
                    checker_.finish_writes();
                return true;
            });
    }

    // The objects of `steps` and the -t and -m objects (message steps left out).
    std::vector<std::string> paths_of(const std::vector<Step>& steps) const {
        std::vector<std::string> paths;
        for (const Step& step : steps) {
            if (step.message.empty())
                paths.push_back(step.path);
        }
        for (const std::optional<std::string>& object :
             {settings_.target_object, settings_.recode_object}) {
            if (object)
                paths.push_back(*object);
        }
        return paths;
    }

    PipelineLimits limits(bool serial) const {
        PipelineLimits limits;
        limits.jobs = serial ? 1 : settings_.jobs;
        return limits;
    }

    // --targets-from: the CSDB objects the list names (standard input for "-"), in its
    // order; a name that is no object's (a README among changed files) is skipped and
    // counted, a list that cannot be read is its message.
    void read_targets_list(const std::string& list) {
        auto take = [&](const std::string& name) {
            if (is_csdb_object(name))
                targets_.push_back({name, {}, false, {}, false});
            else
                reporter_.skipped_target();
        };
        if (list == "-")
            read_list_stream(stdin, take);
        else if (!read_list_file(list.c_str(), take))
            targets_.push_back({list,
                                error_text(TOOL_NAME, "Could not read list: %s\n", list.c_str()),
                                false,
                                {},
                                false});
    }

    // Reads every list operand (standard input when there is none) into `steps`, a list that
    // cannot be read as its message.
    void read_lists(std::vector<Step>& steps) {
        auto take = [&](const std::string& name) { steps.push_back({name, {}, false, {}, false}); };
        if (operands_.empty()) {
            read_list_stream(stdin, take);
            return;
        }
        for (const std::string& list : operands_) {
            if (!read_list_file(list.c_str(), take))
                steps.push_back({list,
                                 error_text(TOOL_NAME, "Could not read list: %s\n", list.c_str()),
                                 false,
                                 {},
                                 false});
        }
    }

    Checker checker_;
    const CheckerSettings& settings_;
    Reporter reporter_; // the run's report, in its format
    const std::vector<std::string>& operands_;
    std::optional<std::vector<std::string>> directory_paths_;
    std::vector<Step> sources_;
    std::vector<Step> targets_;
    // Per source: the references recorded for the target phase, dropped once checked.
    std::vector<std::optional<RecordedReferences>> records_;
    std::vector<bool> readable_; // per source, whether it could be read
    // Per source, its cost in the source phase (asked by the workers that sized it, each
    // once), UNSIZED where it was not asked (a phase on the calling thread alone).
    static constexpr size_t UNSIZED = SIZE_MAX;
    std::vector<size_t> source_costs_;
    // Update mode without -m, when the targets are the sources: whether two are one file.
    std::optional<bool> targets_share_files_;
};

} // namespace

int run_checker(const CheckerSettings& settings, const std::vector<std::string>& operands) {
    return Run(settings, operands).go();
}

} // namespace pellux::linkaudit
