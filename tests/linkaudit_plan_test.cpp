// The run's plan: the sources and targets, in order, for every combination of -d, -s, -L, -t
// and --targets-from, and which targets their sources' records serve.
#include "linkaudit/plan.hpp"

#include "tests/support/cli_harness.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pellux::linkaudit;
using pellux::test::TempDir;

namespace {

// A folder with the -d directory (one object and a file that is none), a list of two objects
// that is also the one operand, and a --targets-from list of one object and a README.
struct PlanFolder {
    TempDir dir;
    PlanFolder() {
        dir.write("d/DMC-D.XML", "<dmodule/>");
        dir.write("d/README", "");
        dir.write("l", "DMC-X.XML\nDMC-Y.XML\n");
        dir.write("tl", "DMC-Z.XML\nREADME\n");
    }
    std::string operator/(const std::string& name) const { return dir / name; }
};

// The steps as "name", relative to the folder: "!" before a list that could not be read,
// "^" after the -s object, "#" after a source that records its references, "@i" after a
// target that source i's record serves.
std::string shown(const PhaseObjects& steps, const PlanFolder& folder) {
    std::string text;
    std::string prefix = folder.dir.path() + "/";
    for (size_t i = 0; i < steps.size(); ++i) {
        Step step = steps[i];
        std::string name(step.path);
        if (name.compare(0, prefix.size(), prefix) == 0)
            name.erase(0, prefix.size());
        text.append(text.empty() ? "" : " ").append(step.is_object() ? "" : "!").append(name);
        text.append(step.recoded ? "^" : "").append(step.record_references ? "#" : "");
        if (step.record)
            text.append("@").append(std::to_string(*step.record));
    }
    return text;
}

struct Planned {
    bool opened = false;
    std::string sources;
    std::string targets;
    int skipped = 0;
};

Planned plan(const CheckerSettings& settings, const std::vector<std::string>& operands,
             const PlanFolder& folder) {
    RunPlan run_plan(settings, operands);
    Planned planned;
    planned.opened = run_plan.plan_sources();
    run_plan.plan_targets([&] { ++planned.skipped; });
    planned.sources = shown(run_plan.sources(), folder);
    planned.targets = shown(run_plan.targets(), folder);
    return planned;
}

} // namespace

// Every combination of -d, -s and -L (the sources, and the targets when none are named),
// crossed with the options that name the targets: -t, --targets-from, or both, where
// --targets-from wins. A source records its references only where it is its own target.
TEST(LinkauditPlan, SourcesAndTargetsOfEveryCombination) {
    PlanFolder folder;
    struct Sources {
        bool directory, source_object, list_input;
        std::string sources; // with the records of a run that names no targets
        std::string targets; // when no targets are named
    } source_cases[] = {
        {false, false, false, "l#", "l@0"},
        {false, false, true, "DMC-X.XML# DMC-Y.XML#", "DMC-X.XML@0 DMC-Y.XML@1"},
        {false, true, false, "S^", "l"},
        {false, true, true, "S^", "DMC-X.XML DMC-Y.XML"},
        {true, false, false, "d/DMC-D.XML# l", "d/DMC-D.XML@0"},
        {true, false, true, "d/DMC-D.XML# DMC-X.XML DMC-Y.XML", "d/DMC-D.XML@0"},
        {true, true, false, "d/DMC-D.XML# S^", "d/DMC-D.XML@0"},
        {true, true, true, "d/DMC-D.XML# S^", "d/DMC-D.XML@0"},
    };
    struct Named {
        bool target_object, targets_from;
        std::string targets; // empty: those of the sources' case
        int skipped;
    } named_cases[] = {
        {false, false, "", 0},
        {true, false, "T", 0},
        {false, true, "DMC-Z.XML", 1},
        {true, true, "DMC-Z.XML", 1},
    };
    for (const Sources& s : source_cases) {
        for (const Named& n : named_cases) {
            CheckerSettings settings;
            if (s.directory)
                settings.directory = folder / "d";
            if (s.source_object)
                settings.source_object = folder / "S";
            settings.list_input = s.list_input;
            if (n.target_object)
                settings.target_object = folder / "T";
            if (n.targets_from)
                settings.targets_from = folder / "tl";
            Planned planned = plan(settings, {folder / "l"}, folder);
            std::string sources = s.sources;
            if (!n.targets.empty())
                std::erase(sources, '#');
            SCOPED_TRACE("-d " + std::to_string(s.directory) + " -s " +
                         std::to_string(s.source_object) + " -L " + std::to_string(s.list_input) +
                         " -t " + std::to_string(n.target_object) + " --targets-from " +
                         std::to_string(n.targets_from));
            EXPECT_TRUE(planned.opened);
            EXPECT_EQ(planned.sources, sources);
            EXPECT_EQ(planned.targets, n.targets.empty() ? s.targets : n.targets);
            EXPECT_EQ(planned.skipped, n.skipped);
        }
    }
}

// A list that cannot be read stands in its place; as a source it is no target.
TEST(LinkauditPlan, ListsThatCannotBeRead) {
    PlanFolder folder;
    struct Case {
        const char* options;
        std::vector<std::string> operands;
        std::string sources, targets;
    } cases[] = {
        {"-L",
         {"l", "none", "l"},
         "DMC-X.XML# DMC-Y.XML# !none DMC-X.XML# DMC-Y.XML#",
         "DMC-X.XML@0 DMC-Y.XML@1 DMC-X.XML@3 DMC-Y.XML@4"},
        {"-L -s", {"none", "l"}, "S^", "!none DMC-X.XML DMC-Y.XML"},
        {"--targets-from", {"l"}, "l", "!none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::string options = c.options;
        CheckerSettings settings;
        settings.list_input = options.find("-L") != std::string::npos;
        if (options.find("-s") != std::string::npos)
            settings.source_object = folder / "S";
        if (options.find("--targets-from") != std::string::npos)
            settings.targets_from = folder / "none";
        std::vector<std::string> operands;
        for (const std::string& operand : c.operands)
            operands.push_back(folder / operand);
        Planned planned = plan(settings, operands, folder);
        EXPECT_EQ(planned.sources, c.sources);
        EXPECT_EQ(planned.targets, c.targets);
    }
}

// In update mode a record serves only a target that nothing else writes first: no -m
// object, no two targets one file (which the reads of the source phase tell). Standard input
// is read once, and a phase that reads it twice, or an update whose targets share a file,
// runs in order.
TEST(LinkauditPlan, RecordsAndOrderOfUpdates) {
    PlanFolder folder;
    folder.dir.write("A", "");
    folder.dir.write("B", "");
    ASSERT_EQ(link((folder / "A").c_str(), (folder / "A2").c_str()), 0);
    struct Case {
        bool update;
        std::vector<std::string> operands;
        bool directory_and_recode; // -d d -s S -m, the -m object named by the first operand
        std::string sources, targets;
        bool sources_in_order, targets_in_order;
    } cases[] = {
        {true, {"A", "B"}, false, "A# B#", "A@0 B@1", false, false},
        {true, {"A", "A2"}, false, "A A2", "A A2", false, true},
        {false, {"A", "A2"}, false, "A# A2#", "A@0 A2@1", false, false},
        {true, {"-", "A"}, false, "- A#", "- A@1", false, false},
        {false, {"-", "-"}, false, "- -", "- -", true, true},
        {true, {"M"}, true, "d/DMC-D.XML S^", "d/DMC-D.XML", false, false},
        {true, {"d/DMC-D.XML"}, true, "d/DMC-D.XML S^", "d/DMC-D.XML", false, true},
        {false, {"M"}, true, "d/DMC-D.XML# S^", "d/DMC-D.XML@0", false, false},
    };
    for (const Case& c : cases) {
        CheckerSettings settings;
        settings.update_refs = c.update;
        std::vector<std::string> operands;
        for (const std::string& operand : c.operands)
            operands.push_back(operand == "-" ? operand : folder / operand);
        if (c.directory_and_recode) {
            settings.directory = folder / "d";
            settings.source_object = folder / "S";
            settings.recode_object = operands.front();
        }
        SCOPED_TRACE(c.sources);
        RunPlan run_plan(settings, operands);
        ASSERT_TRUE(run_plan.plan_sources());
        // The source phase: each file as its read finds it.
        for (size_t i = 0; i < run_plan.sources().size(); ++i) {
            Step step = run_plan.sources()[i];
            struct stat st {};
            if (step.is_object() && step.path != "-" &&
                stat(std::string(step.path).c_str(), &st) == 0)
                run_plan.note_source_read(i, pellux::FileStamp::of(st));
        }
        run_plan.finish_source_reads();
        run_plan.plan_targets([] {});
        EXPECT_EQ(shown(run_plan.sources(), folder), c.sources);
        EXPECT_EQ(shown(run_plan.targets(), folder), c.targets);
        EXPECT_EQ(run_plan.sources_in_order(), c.sources_in_order);
        EXPECT_EQ(run_plan.targets_in_order(), c.targets_in_order);
    }
}
