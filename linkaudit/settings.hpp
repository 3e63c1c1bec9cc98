// The checker's settings: set once by the option loop, read by the rest of the run.
#pragma once

#include "core/run/report_options.hpp"

#include <optional>
#include <string>
#include <vector>

namespace pellux::linkaudit {

// How an invalid reference is reported.
enum class ListMode {
    SHOW_ERRORS = 0, // an error message on standard error
    LIST_REFS = 1,   // the reference's code on standard output (-l)
    LIST_FILES = 2,  // the target's name on standard output, once per target (-f)
};

// Which references --repin points at the latest registered issue of their code and language.
struct Repin {
    enum What {
        MISSING, // their issue is not registered
        STALE,   // their issue is not registered or older than the latest
    } what = MISSING;
    bool official = false; // the latest official issue (in-work 00) instead of the latest
};

// What a run answers besides checking: one query over the resolved references, or none.
enum class Query {
    NONE,
    CITED_BY, // --cited-by: the references to some objects (with --chains, their chains)
    GRAPH,    // --graph: every object and every reference
    CLOSURE,  // --closure: what some objects reach through valid references
    ORPHANS,  // --orphans: the objects that no target references
};

// The kinds of reference a run checks (--check), as bits.
enum CheckKind : unsigned {
    CHECK_REFERENCES = 1,     // data module, publication module and external publication references
    CHECK_GRAPHICS = 2,       // the files of the ICNs a target cites
    CHECK_INTERNAL = 4,       // internalRef and xref targets in the same document
    CHECK_FRAGMENTS = 8,      // the referredFragment ids of references to registered objects
    CHECK_APPLICABILITY = 16, // applicRefId targets in the same document
    CHECK_COMMENTS = 32,      // commentRef to registered comments
};
inline constexpr unsigned CHECK_ALL = 63;

struct CheckerSettings {
    bool content_only = false;                  // -c
    std::optional<std::string> directory;       // -d
    bool check_external_pubs = false;           // -e
    bool fail_on_invalid = false;               // -F
    ListMode list_mode = ListMode::SHOW_ERRORS; // -l, -f
    bool list_input = false;                    // -L
    std::optional<std::string> recode_object;   // -m
    bool show_filename = false;                 // -n
    bool quiet = false;                         // -q
    bool recursive = false;                     // -R: -d walks the subdirectories too
    std::optional<std::string> source_object;   // -s
    std::optional<std::string> target_object;   // -t
    bool update_refs = false;                   // -u (and -m)
    bool verbose = false;                       // -v
    unsigned jobs = 1;                          // -j: workers
    bool keep_format = false;                   // --keep-format
    bool recover = false;                       // --recover: finish writes left unfinished
    std::optional<Repin> repin;                 // --repin
    bool dry_run = false;                       // --dry-run
    Query query = Query::NONE;                  // --cited-by, --graph, --closure, --orphans
    std::vector<std::string> query_objects;     // the objects of --cited-by or --closure
    bool chains = false;                        // --chains
    ReportOptions report;                       // --format, --summary, --strict, --no-progress
    // --exclude, and the lines of --exclude-from: shell patterns of codes left unchecked.
    std::vector<std::string> exclude_patterns;
    std::vector<std::string> exclude_files;    // --exclude-from, read after the option loop
    bool excluding = false;                    // whether --exclude or --exclude-from was given
    std::optional<std::string> baseline;       // --baseline: findings known already
    std::optional<std::string> write_baseline; // --write-baseline: where the findings go
    std::optional<std::string> targets_from;   // --targets-from: the list of targets ("-")

    // Whether findings need their fingerprints, and so targets the code of their object.
    bool fingerprints() const {
        return baseline || write_baseline || report.format == Format::SARIF;
    }
    unsigned checks = CHECK_REFERENCES;      // --check: CheckKind bits
    std::vector<std::string> graphics_paths; // --graphics-path, in the order given

    bool checks_kind(unsigned kind) const { return (checks & kind) != 0; }
};

} // namespace pellux::linkaudit
