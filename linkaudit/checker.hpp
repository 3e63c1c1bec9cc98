// The checker's per-object work: registering sources, checking targets and writing them
// back. The worker side (read_source, check_recorded, read_target) reads objects and
// returns what it found as data, only reading the checker; the committer side
// (register_record, commit_target) registers, prints, writes and applies the stop rules, in
// the objects' order.
#pragma once

#include "core/run/worker.hpp"
#include "core/write/commit_batch.hpp"
#include "core/xml/element_lines.hpp"
#include "core/xml/source_offsets.hpp"
#include "core/xml/xml_handles.hpp"
#include "linkaudit/format_keeper.hpp"
#include "linkaudit/graphics_index.hpp"
#include "linkaudit/reference_graph.hpp"
#include "linkaudit/registry.hpp"
#include "linkaudit/resolver.hpp"
#include "linkaudit/settings.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pellux::linkaudit {

// libxml2 options for sources and targets: no messages for unreadable files, no network, and
// no dictionary, as a worker reads (WORKER_READ_OPTIONS), also where a target is read
// otherwise (--keep-format).
inline constexpr int CHECKER_READ_OPTIONS =
    XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET | WORKER_READ_OPTIONS;
// libxml2 options for the -m object, whose read errors libxml2 reports itself.
inline constexpr int RECODE_READ_OPTIONS = XML_PARSE_NONET | WORKER_READ_OPTIONS;

// What reading one source found: its registry entries and, when it is also a target, its
// references, so it need not be read again: in a run that writes nothing always, in update
// mode (with the address items the update would replace) only when the target is left as it
// is unless a reference changes.
struct SourceRecord {
    bool readable = false;
    std::string read_failure; // why it could not be read, when it could not
    // The file as the read found it open (none when it was not opened, or is no regular
    // file): which file the name is, without a lookup of its own.
    std::optional<FileStamp> read_as;
    std::vector<RegistryEntry> entries;
    std::optional<RecordedReferences> references;
    // A query run: the node of each entry, and for --graph their lines.
    std::vector<GraphNode> nodes;
    std::string graph_lines;
    // The html report of a run that writes nothing: what the publication trees compare of
    // each entry's items, in place of a copy of them.
    std::vector<EntryItems> items;
};

class Checker {
  public:
    explicit Checker(CheckerSettings settings);
    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

    const CheckerSettings& settings() const { return settings_; }
    const Registry& registry() const { return registry_; }

    // Committer side, before workers read `path`: with --check=graphics, reads the names of
    // its folder for the graphics it cites, unless they were read already.
    void prepare_graphics(const std::string& path);

    // Worker side: reads the source `path` through `worker` and prepares its entries (with
    // copies of the addresses only in update mode) and, with `record_references`, its
    // references; `recoded` marks the -s object (see register_source). An unreadable file
    // gives a record that registers nothing.
    SourceRecord read_source(Worker& worker, const std::string& path, bool recoded,
                             bool record_references) const;
    // What read_source makes of the source `path` as `read` streams it to the reading it is
    // given with where to note the true lines and what it finds of the file (no tree is built
    // but the subtrees of its address and references): what
    // document_record gives for its tree, an unreadable record with the reason when it cannot
    // be read. Nullopt when the read leaves it to the tree reading.
    std::optional<SourceRecord> stream_source(
        const std::string& path, bool recoded, bool record_references,
        const std::function<Expected<StreamOutcome>(StreamReading&, ElementLines*, StreamedFile*)>&
            read) const;
    // What read_source makes of the parsed source `doc` (`bytes`: its file's bytes, when they
    // were kept for an update run to compare its whole write with).
    SourceRecord document_record(xmlDoc* doc, const ElementLines& lines, const std::string& path,
                                 bool recoded, bool record_references,
                                 const std::string& bytes) const;
    // What read_source keeps of a source's bytes, streamed or not.
    Keep source_keep(bool record_references) const;

    // Committer side: registers the record's entries in order, printing "Registering
    // <path>..." with -v for a readable source (an unreadable one registers nothing), and
    // moves the codes of its recorded references into the registry's
    // (RecordedReferences::intern).
    void register_record(SourceRecord& record, const std::string& path);

    // Worker side, once the registry is complete: checks the recorded references of the
    // target `path` (unchecked, as read_target leaves it, when the name names no file). In
    // update mode the report says the target is left unchanged; nullopt when an update would
    // change it after all, so that it must be read with read_target.
    // The html report of a run that writes nothing: a publication module's tree is drawn
    // from the file, read again through `worker`.
    std::optional<TargetReport> check_recorded(Worker& worker, const std::string& path,
                                               const RecordedReferences& references) const;

    // Worker side, once the registry is complete: reads the target `path` through `worker`
    // (true line numbers past 65535) and the -m object afresh, checks it and, in update
    // mode, serializes the changed target and tells whether the file holds those bytes
    // already. Unreadable targets and names that name no file give an unchecked report.
    // In a run that writes nothing, targets stream, as stream_target.
    TargetReport read_target(Worker& worker, const std::string& path) const;
    // What read_target makes of the target `path` as `read` streams it to the reading it is
    // given, with where to note the true lines and what it finds of the file: its references
    // recorded as a source's and resolved as check_recorded resolves them; an unchecked report
    // with the reason when the name is not read at all. Nullopt when the read leaves it to the
    // tree reading or fails to parse it (the tree reading then says why).
    std::optional<TargetReport> stream_target(
        const std::string& path,
        const std::function<Expected<StreamOutcome>(StreamReading&, ElementLines*, StreamedFile*)>&
            read) const;
    // The -m object as read_target reads it for each target, as `read` streams it to the
    // reading it is given: a document that holds its first module address whole (the
    // elements before it without their text, nothing after it) and its declarations, from
    // which the recoding copies as from its tree; null when it cannot be read, nullopt when
    // the read leaves it to the tree reading.
    static std::optional<XmlDoc> stream_recode_object(
        const std::function<Expected<StreamOutcome>(StreamReading&, ElementLines*, StreamedFile*)>&
            read);
    // What read_target makes of the target `path` (a name that names a file) read as a tree
    // through `worker`: the reading the stream is held to.
    TargetReport read_target_tree(Worker& worker, const std::string& path) const;

    // Worker side, the part of read_target that works on the parsed target `doc` (its true
    // lines in `lines`): finds the kinds that --check adds and resolves the references into
    // `report`, changing `doc` in place in update mode, recoding from the address of
    // `recode_doc` (null: no -m); where that is `doc` itself, from a copy that `recode_copy`
    // keeps until the target's write is made (a replacement --keep-format left out may copy
    // from it then); `observer` (null for none) watches every replacement.
    void resolve_document(xmlDoc* doc, const ElementLines& lines, xmlDoc* recode_doc,
                          TargetReport& report, XmlDoc& recode_copy,
                          ReplacementObserver* observer) const;

    // Committer side, once the run's Reporter has taken the report: prints its --graph lines
    // and, in update mode, writes the target back unless it is unchanged (or shows the diff
    // of --dry-run). Returns false when -F ends the run (the target is then not written).
    bool commit_target(TargetReport& report);

    // Whether reading `path` next must wait for written targets to be put in place: it (or
    // the -m object) is one of them.
    bool must_finish_writes_before(const std::string& path) const;

    // Writes `data` to a temporary file beside `path`, to be renamed over it once a batch of
    // written targets is on disk ("-" writes to standard output at once). With `read_as`, the
    // file is written only while it is still as it was read then; otherwise it is left as it
    // is and the failure says it changed. On failure prints "Could not write <path>:
    // <reason>", leaves the file as it was, remembers the failure and returns false.
    bool write_bytes(const std::string& data, const std::string& path,
                     const std::optional<FileStamp>& read_as = std::nullopt);

    // Puts every written target in place (see write_bytes), reporting those that fail. The
    // driver calls it before the run ends, however it ends.
    void finish_writes();

    // Looks in the folders of `paths` (each once in the run) for writes in place that an
    // interrupted run left unfinished (core/write/unfinished_copy). A run that writes (update mode
    // or --recover) finishes each and says so, a failure to finish being a failed write;
    // any other run only warns of them.
    void finish_unfinished_writes(const std::vector<std::string_view>& paths);

    // Whether any write-back failed during the run.
    bool write_failed() const { return write_failed_; }
    // The targets written back (or put in place with their batch), less those whose batch
    // then failed.
    size_t files_written() const { return files_written_; }

    // --dry-run: whether any target would have changed.
    bool would_change() const { return would_change_; }
    // A query run's registered objects, by registry position (complete once the source phase
    // is).
    const ReferenceGraph& graph() const { return graph_; }

  private:
    // Whether any kind that --check adds is checked.
    bool checks_added_kinds() const;
    // Records the references of `doc` (its true lines in `lines`) into `refs` (in update mode
    // with their address items); false when an item cannot be judged by its form.
    bool record_references_of(xmlDoc* doc, const ElementLines& lines,
                              RecordedReferences& refs) const;
    // Update mode: whether the target `path`, read as `doc` (from `bytes`, when it was read
    // whole), is left as it is when no update changes a reference.
    bool left_as_it_is(xmlDoc* doc, const std::string& path, const std::string& bytes) const;
    // A query run: adds the invalid references of the kinds that --check adds, found after
    // the module references, to the report's resolved references.
    void note_found_kinds(TargetReport& report) const;
    // --graph: renders the report's edges into its graph lines.
    void render_graph(TargetReport& report) const;
    // The html report of a run that writes nothing: the tree of the checked target when it
    // is a publication module, from `doc` with its true `lines` (its document as read, or
    // null to read it through `worker`).
    void draw_tree(Worker& worker, TargetReport& report, xmlDoc* doc,
                   const ElementLines* lines) const;
    void report_failures(const std::vector<CommitBatch::Failure>& failures);
    void report_batch_failures(const std::vector<CommitBatch::Failure>& failures);

    CheckerSettings settings_;
    Registry registry_;
    Resolver resolver_;
    GraphicsIndex graphics_;
    ReferenceGraph graph_; // a query run's registered objects, by registry position
    std::unique_ptr<const GraphLines> graph_lines_; // --graph: its lines, which workers render
    // The html report of a run that writes nothing: SourceRecord::items by registry position.
    std::vector<EntryItems> tree_items_;
    // And the sources registered as publication modules (see publication_candidate).
    std::set<std::string> publication_sources_;
    CommitBatch written_;
    bool write_failed_ = false;
    size_t files_written_ = 0;
    std::set<std::string> folders_looked_in_; // by finish_unfinished_writes
    bool would_change_ = false;
};

} // namespace pellux::linkaudit
