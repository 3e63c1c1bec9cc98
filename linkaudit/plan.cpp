#include "linkaudit/plan.hpp"

#include "core/base/directory_walk.hpp"
#include "core/run/frame.hpp"
#include "linkaudit/linkaudit.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>
#include <stdexcept>
#include <utility>

namespace pellux::linkaudit {
namespace {

// A condition of a table row on one setting.
enum class When : uint8_t {
    ANY,   // whether given or not
    GIVEN, // given
    NOT,   // not given
};

bool holds(When when, bool given) {
    return when == When::ANY || (when == When::GIVEN) == given;
}

// The sources. -d adds the directory's objects before the others; -s narrows the others to
// one object; -L takes the operands for lists of objects. Exactly one row holds for any
// settings (tests/linkaudit_plan_test.cpp plans every combination).
struct SourceRule {
    When directory, source_object, list_input;
    Origin first, more;
};
constexpr SourceRule SOURCE_RULES[] = {
    // -d         -s            -L          first sources           then
    {When::GIVEN, When::GIVEN, When::ANY, Origin::DIRECTORY, Origin::SOURCE_OBJECT},
    {When::GIVEN, When::NOT, When::GIVEN, Origin::DIRECTORY, Origin::LISTS},
    {When::GIVEN, When::NOT, When::NOT, Origin::DIRECTORY, Origin::OPERANDS},
    {When::NOT, When::GIVEN, When::ANY, Origin::SOURCE_OBJECT, Origin::NONE},
    {When::NOT, When::NOT, When::GIVEN, Origin::LISTS, Origin::NONE},
    {When::NOT, When::NOT, When::NOT, Origin::OPERANDS, Origin::NONE},
};

// The targets. --targets-from, else -t, names them; else they are the directory's objects,
// or, without -s, the sources themselves; else (-s) the operands, or the lists' names, read
// now as the source phase did not read them. Exactly one row holds for any settings.
struct TargetRule {
    When targets_from, target_object, directory, source_object, list_input;
    Origin targets;
};
constexpr TargetRule TARGET_RULES[] = {
    // --targets-from -t       -d         -s           -L          targets
    {When::GIVEN, When::ANY, When::ANY, When::ANY, When::ANY, Origin::TARGETS_LIST},
    {When::NOT, When::GIVEN, When::ANY, When::ANY, When::ANY, Origin::TARGET_OBJECT},
    {When::NOT, When::NOT, When::GIVEN, When::ANY, When::ANY, Origin::FIRST_SOURCES},
    {When::NOT, When::NOT, When::NOT, When::GIVEN, When::GIVEN, Origin::LISTS},
    {When::NOT, When::NOT, When::NOT, When::GIVEN, When::NOT, Origin::OPERANDS},
    {When::NOT, When::NOT, When::NOT, When::NOT, When::ANY, Origin::FIRST_SOURCES},
};

bool holds(const SourceRule& rule, const PlanSettings& given) {
    return holds(rule.directory, given.directory) &&
           holds(rule.source_object, given.source_object) &&
           holds(rule.list_input, given.list_input);
}

bool holds(const TargetRule& rule, const PlanSettings& given) {
    return holds(rule.targets_from, given.targets_from) &&
           holds(rule.target_object, given.target_object) &&
           holds(rule.directory, given.directory) &&
           holds(rule.source_object, given.source_object) &&
           holds(rule.list_input, given.list_input);
}

// Whether the objects read standard input more than once.
bool reads_input_twice(const PhaseObjects& objects) {
    int reads = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        Step step = objects[i];
        reads += step.is_object() && step.path == "-" ? 1 : 0;
    }
    return reads > 1;
}

// Whether two of the objects `first` to `last` (or one and the -m object) are one file.
bool shares_files(const PhaseObjects& objects, size_t first, size_t last,
                  const std::optional<std::string>& recode) {
    std::set<std::pair<dev_t, ino_t>> seen;
    auto is_new = [&](const std::string& path) {
        struct stat st;
        if (path == "-" || stat(path.c_str(), &st) != 0)
            return true;
        return seen.insert({st.st_dev, st.st_ino}).second;
    };
    if (recode)
        is_new(*recode);
    for (size_t i = first; i < last; ++i) {
        Step step = objects[i];
        if (step.is_object() && !is_new(std::string(step.path)))
            return true;
    }
    return false;
}

} // namespace

PlanSettings PlanSettings::of(const CheckerSettings& settings) {
    return {.targets_from = settings.targets_from.has_value(),
            .target_object = settings.target_object.has_value(),
            .directory = settings.directory.has_value(),
            .source_object = settings.source_object.has_value(),
            .list_input = settings.list_input};
}

PlanDecision decide_plan(const PlanSettings& settings) {
    PlanDecision decision;
    for (const SourceRule& rule : SOURCE_RULES) {
        if (holds(rule, settings)) {
            decision.first_sources = rule.first;
            decision.more_sources = rule.more;
            break;
        }
    }
    for (const TargetRule& rule : TARGET_RULES) {
        if (holds(rule, settings)) {
            decision.targets = rule.targets;
            break;
        }
    }
    return decision;
}

RunPlan::RunPlan(const CheckerSettings& settings, const std::vector<std::string>& operands)
    : settings_(settings), operands_(operands), decision_(decide_plan(PlanSettings::of(settings))) {
}

Step PhaseObjects::operator[](size_t i) const {
    if (sources_ != nullptr) {
        size_t at = positions_[i];
        Step source = (*sources_)[at];
        Step step{.path = source.path};
        if (source.record_references)
            step.record = at;
        return step;
    }
    return Step{.path = list_.path(i),
                .object = list_.is_object(i),
                .recoded = recoded_ == i,
                .record_references = i < record_references_.size() && record_references_[i]};
}

bool RunPlan::plan_sources() {
    if (!add(decision_.first_sources, sources_, {}))
        return false;
    first_sources_ = sources_.size();
    add(decision_.more_sources, sources_, {});
    sources_.list_.shrink();

    if (decision_.targets != Origin::FIRST_SOURCES)
        return true;
    if (settings_.update_refs) {
        if (settings_.recode_object || first_sources_ == 0)
            return true;
        // Whether two targets are one file is told by the reads of the source phase, where
        // the files are open anyway (a lookup of each name here was a call to the system per
        // source before the first was read, on the calling thread).
        notes_files_ = true;
    }
    sources_.record_references_.resize(first_sources_);
    for (size_t i = 0; i < first_sources_; ++i)
        sources_.record_references_[i] =
            sources_.list_.is_object(i) && sources_.list_.path(i) != "-";
    return true;
}

void RunPlan::note_source_read(size_t i, const std::optional<FileStamp>& stamp) {
    if (!notes_files_ || i >= first_sources_ || !stamp || sources_.list_.path(i) == "-")
        return;
    target_files_.emplace_back(stamp->device, stamp->inode);
}

bool RunPlan::finish_source_reads() {
    if (!notes_files_)
        return false;
    notes_files_ = false;
    std::sort(target_files_.begin(), target_files_.end());
    bool shared =
        std::adjacent_find(target_files_.begin(), target_files_.end()) != target_files_.end();
    std::vector<std::pair<dev_t, ino_t>>().swap(target_files_);
    targets_share_files_ = shared;
    if (shared)
        std::vector<bool>().swap(sources_.record_references_);
    return shared;
}

void RunPlan::plan_targets(const std::function<void()>& skipped) {
    add(decision_.targets, targets_, skipped);
    targets_.list_.shrink();
    targets_.positions_.shrink_to_fit();
}

bool RunPlan::add(Origin origin, PhaseObjects& into, const std::function<void()>& skipped) {
    ObjectList& list = into.list_;
    switch (origin) {
    case Origin::NONE:
        break;
    case Origin::DIRECTORY: {
        // Read once, it serves both phases: write-back renames new files into the directory,
        // which a second listing might show again.
        auto visit = [&](std::string_view name, const std::string& path) {
            if (!is_csdb_object(name))
                return Visit::DESCEND;
            list.add_object(path);
            return Visit::TAKEN;
        };
        const std::string& directory = *settings_.directory;
        if (walk_tree(directory, directory + "/", settings_.recursive, visit) ==
            WalkEnd::UNOPENED) {
            print_error(TOOL_NAME, "Directory %s does not exist.\n", directory.c_str());
            return false;
        }
        break;
    }
    case Origin::SOURCE_OBJECT:
        into.recoded_ = list.size();
        list.add_object(*settings_.source_object);
        break;
    case Origin::TARGET_OBJECT:
        list.add_object(*settings_.target_object);
        break;
    case Origin::LISTS:
        read_object_lists(operands_, list);
        break;
    case Origin::OPERANDS:
        for (const std::string& operand : operands_)
            list.add_object(operand);
        break;
    case Origin::TARGETS_LIST: {
        // A name that is no object's (a README among changed files) is skipped and counted.
        auto name = [&](const std::string& path) {
            if (is_csdb_object(path))
                list.add_object(path);
            else
                skipped();
        };
        const std::string& list_name = *settings_.targets_from;
        if (list_name == "-")
            read_list_stream(stdin, name);
        else if (!read_list_file(list_name.c_str(), name))
            list.add_unreadable_list(list_name);
        break;
    }
    case Origin::FIRST_SOURCES:
        // Positions are kept in 32 bits.
        if (first_sources_ > UINT32_MAX)
            throw std::length_error("too many objects");
        into.sources_ = &sources_;
        for (size_t i = 0; i < first_sources_; ++i) {
            if (sources_.list_.is_object(i))
                into.positions_.push_back(static_cast<uint32_t>(i));
        }
        break;
    }
    return true;
}

bool RunPlan::sources_in_order() const {
    return reads_input_twice(sources_);
}

bool RunPlan::targets_in_order() const {
    // Asked already when the targets are the sources (less the lists that could not be
    // read).
    bool shared = settings_.update_refs &&
                  (targets_share_files_
                       ? *targets_share_files_
                       : shares_files(targets_, 0, targets_.size(), settings_.recode_object));
    return reads_input_twice(targets_) || shared;
}

std::vector<std::string_view> RunPlan::objects_and_named(const PhaseObjects& objects) const {
    std::vector<std::string_view> paths;
    std::set<std::string_view> folders;
    for (size_t i = 0; i < objects.size(); ++i) {
        Step step = objects[i];
        if (!step.is_object() || step.path == "-")
            continue;
        size_t slash = step.path.rfind('/');
        if (folders.insert(step.path.substr(0, slash == std::string_view::npos ? 0 : slash + 1))
                .second)
            paths.push_back(step.path);
    }
    // (The settings' own strings, not copies: the views outlive this call.)
    for (const std::optional<std::string>* object :
         {&settings_.target_object, &settings_.recode_object}) {
        if (*object)
            paths.push_back(**object);
    }
    return paths;
}

} // namespace pellux::linkaudit
