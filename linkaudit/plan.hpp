// The run's plan: which objects the checker registers (its sources) and which it checks (its
// targets), in which order, and which targets the references recorded while their source was
// read can serve. What -d, -R, -s, -t, -L and --targets-from mean for that is decided in one
// place, the tables of plan.cpp; nothing else in the run tests those settings.
#pragma once

#include "core/base/file_system.hpp"
#include "core/csdb/objects.hpp"
#include "linkaudit/settings.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellux::linkaudit {

// Where a part of a phase's objects comes from.
enum class Origin {
    NONE,          // nowhere: the part is empty
    DIRECTORY,     // the CSDB objects of the -d directory (with -R, of its subdirectories too)
    SOURCE_OBJECT, // the -s object
    TARGET_OBJECT, // the -t object
    LISTS,         // the names in the list operands (-L), or standard input's without one
    OPERANDS,      // the operands
    TARGETS_LIST,  // the CSDB objects named in the --targets-from list
    FIRST_SOURCES, // the first part of the sources again, in their order, as they were read
};

// The settings the plan is decided by: whether each was given.
struct PlanSettings {
    bool targets_from = false;  // --targets-from
    bool target_object = false; // -t
    bool directory = false;     // -d
    bool source_object = false; // -s
    bool list_input = false;    // -L

    static PlanSettings of(const CheckerSettings& settings);
};

// What the plan's tables decide: the sources are the objects of `first_sources` and then
// those of `more_sources`; the targets are those of `targets`.
struct PlanDecision {
    Origin first_sources = Origin::NONE;
    Origin more_sources = Origin::NONE;
    Origin targets = Origin::NONE;
};

PlanDecision decide_plan(const PlanSettings& settings);

// One object of a phase, in order (or a list that could not be read, in its place), as the
// phase's objects give it.
struct Step {
    std::string_view path;          // the object, or the list; a view into the plan
    bool object = true;             // false for a list that could not be read
    bool recoded = false;           // source: the -s object, whose references -m recodes
    bool record_references = false; // source: its references are recorded for its target
    std::optional<size_t> record = std::nullopt; // target: the source whose records serve it

    bool is_object() const { return object; }
};

// The objects of one phase, in order, compactly: each path is held once in the plan (the
// targets that are sources are their positions among the sources), and a step is made from
// its small entry when it is asked for.
class PhaseObjects {
  public:
    size_t size() const { return sources_ != nullptr ? positions_.size() : list_.size(); }
    Step operator[](size_t i) const;

  private:
    friend class RunPlan;

    ObjectList list_; // the phase's own objects (none when they are sources)
    // Targets that are sources: those sources, and the position of each target among them.
    const PhaseObjects* sources_ = nullptr;
    std::vector<uint32_t> positions_;
    std::vector<bool> record_references_; // sources: per object, empty while none records
    std::optional<size_t> recoded_;       // sources: the -s object's position
};

class RunPlan {
  public:
    RunPlan(const CheckerSettings& settings, const std::vector<std::string>& operands);
    // The targets may point into the sources.
    RunPlan(const RunPlan&) = delete;
    RunPlan& operator=(const RunPlan&) = delete;

    // Lists the sources, and marks those whose references the target phase can use: a
    // source that is its own target (the targets are the first sources), is no list that
    // could not be read and not standard input (read once); in update mode only where no
    // -m object is written into the targets and no two targets are one file, as a record
    // serves only a target that nothing else writes before it is checked (which the source
    // phase's reads tell: see note_source_read). False, after "Directory <dir> does not
    // exist.", when the -d directory cannot be opened.
    bool plan_sources();

    // Source phase, in order: source number `i` was read as `stamp` (none where it was not
    // opened). In update mode, where the targets are the first sources, that tells which file
    // each of them is, without a lookup of each name before the phase.
    void note_source_read(size_t i, const std::optional<FileStamp>& stamp);
    // After the source phase: true when two of the targets that the sources record turned
    // out to be one file, in which case no source is marked as recording any longer (their
    // records serve no target) and the target phase runs in order.
    bool finish_source_reads();

    // Lists the targets; call after the source phase, as the lists that -s leaves unread
    // then are read only now (after any source that reads standard input). `skipped` is
    // called for each name of the --targets-from list that is no CSDB object's.
    void plan_targets(const std::function<void()>& skipped);

    const PhaseObjects& sources() const { return sources_; }
    const PhaseObjects& targets() const { return targets_; }

    // Whether the phase must run on the calling thread: it reads standard input more than
    // once (each read must follow the one before), or, for the targets of an update, two
    // targets (or a target and the -m object) are one file (a written target must be in
    // place before the file is read again).
    bool sources_in_order() const;
    bool targets_in_order() const;

    // The first object of each folder of `objects` (standard input aside), then the -t and
    // -m objects: those whose folders may hold a write in place that a killed run left
    // unfinished, in the order they come. Views into the plan and the settings.
    std::vector<std::string_view> objects_and_named(const PhaseObjects& objects) const;

  private:
    // Appends the objects of `origin` to `into`; false, after its message, when the -d
    // directory cannot be opened.
    bool add(Origin origin, PhaseObjects& into, const std::function<void()>& skipped);

    const CheckerSettings& settings_;
    const std::vector<std::string>& operands_;
    const PlanDecision decision_;
    PhaseObjects sources_;
    size_t first_sources_ = 0; // how many of the sources are the first part
    PhaseObjects targets_;
    // Update mode without -m, when the targets are the sources: whether two are one file.
    std::optional<bool> targets_share_files_;
    // Meanwhile, the files that the sources recording as targets were read as.
    bool notes_files_ = false;
    std::vector<std::pair<dev_t, ino_t>> target_files_;
};

} // namespace pellux::linkaudit
