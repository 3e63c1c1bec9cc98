#include "linkaudit/driver.hpp"

#include "core/directory_walk.hpp"
#include "core/frame.hpp"
#include "core/objects.hpp"
#include "linkaudit/checker.hpp"
#include "linkaudit/linkaudit.hpp"

#include <optional>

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
        return Visit::NEXT;
    };
    if (walk_tree(directory, directory + "/", recursive, visit) == WalkEnd::UNOPENED)
        return std::nullopt;
    return paths;
}

class Run {
  public:
    Run(const CheckerSettings& settings, const std::vector<std::string>& operands)
        : checker_(settings), settings_(checker_.settings()), operands_(operands) {}

    int go() {
        if (!source_phase())
            return 2;
        bool completed = target_phase();
        // Targets finished before a -F stop stay written, like all the others.
        checker_.finish_writes();
        checker_.reporter().finish();
        if (checker_.write_failed())
            return 3;
        if (!completed || (settings_.report.strict && checker_.reporter().problems()))
            return 1;
        return 0;
    }

  private:
    // False when the -d directory cannot be opened.
    bool source_phase() {
        if (settings_.directory) {
            directory_paths_ = directory_objects(*settings_.directory, settings_.recursive);
            if (!directory_paths_) {
                print_error(TOOL_NAME, "Directory %s does not exist.\n",
                            settings_.directory->c_str());
                return false;
            }
            for (const std::string& path : *directory_paths_)
                register_source(path);
        }
        if (settings_.source_object) {
            register_source(*settings_.source_object, true);
        } else if (settings_.list_input) {
            read_lists(true);
        } else {
            for (const std::string& operand : operands_)
                register_source(operand);
        }
        return true;
    }

    // False when -F ended the run.
    bool target_phase() {
        if (settings_.target_object) {
            targets_ = 1;
            return check_target(*settings_.target_object);
        }
        if (directory_paths_) {
            targets_ = directory_paths_->size();
            for (const std::string& path : *directory_paths_) {
                if (!check_target(path))
                    return false;
            }
            return true;
        }
        if (settings_.list_input) {
            if (settings_.source_object)
                read_lists(false);
            targets_ = paths_.size();
            for (const std::string& path : paths_) {
                if (!check_target(path))
                    return false;
            }
            return true;
        }
        targets_ = operands_.size();
        for (const std::string& operand : operands_) {
            if (!check_target(operand))
                return false;
        }
        return true;
    }

    // Reads every list operand (standard input when there is none), collecting the names in
    // `paths_` and, when `registering`, registering each as it is read.
    void read_lists(bool registering) {
        auto take = [&](const std::string& name) {
            if (registering)
                register_source(name);
            paths_.push_back(name);
        };
        if (operands_.empty()) {
            read_list(TOOL_NAME, nullptr, take);
            return;
        }
        for (const std::string& list : operands_)
            read_list(TOOL_NAME, list.c_str(), take);
    }

    // The sources in order, counted for the progress line (its total is known except
    // while lists are read).
    void register_source(const std::string& path, bool moved = false) {
        checker_.register_source(path, moved);
        size_t total = settings_.list_input && !settings_.source_object ? 0 : planned_sources();
        checker_.reporter().progress(++registered_, total, "registering");
    }

    size_t planned_sources() const {
        size_t count = directory_paths_ ? directory_paths_->size() : 0;
        return count + (settings_.source_object ? 1 : operands_.size());
    }

    bool check_target(const std::string& path) {
        bool go_on = checker_.check_target(path);
        checker_.reporter().progress(++checked_, targets_, "checking");
        return go_on;
    }

    Checker checker_;
    const CheckerSettings& settings_;
    const std::vector<std::string>& operands_;
    std::optional<std::vector<std::string>> directory_paths_;
    std::vector<std::string> paths_; // names read from lists, in order
    size_t registered_ = 0;
    size_t checked_ = 0;
    size_t targets_ = 0;
};

} // namespace

int run_checker(const CheckerSettings& settings, const std::vector<std::string>& operands) {
    return Run(settings, operands).go();
}

} // namespace pellux::linkaudit
