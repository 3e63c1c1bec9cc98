#include "linkaudit/checker.hpp"

#include "core/base/file_system.hpp"
#include "core/csdb/codes.hpp"
#include "core/csdb/element_names.hpp"
#include "core/run/frame.hpp"
#include "core/run/output.hpp"
#include "core/write/atomic_file.hpp"
#include "core/write/unfinished_copy.hpp"
#include "core/xml/packed_tree.hpp"
#include "core/xml/serialize.hpp"
#include "core/xml/source_offsets.hpp"
#include "core/xml/stream_reader.hpp"
#include "core/xml/streamed_form.hpp"
#include "core/xml/xml_io.hpp"
#include "core/xml/xpath.hpp"
#include "linkaudit/format_keeper.hpp"
#include "linkaudit/item_form.hpp"
#include "linkaudit/kind_checks.hpp"
#include "linkaudit/linkaudit.hpp"
#include "linkaudit/preview.hpp"
#include "linkaudit/reference_graph.hpp"
#include "linkaudit/reference_sketch.hpp"
#include "linkaudit/registry.hpp"
#include "linkaudit/report.hpp"
#include "linkaudit/selection.hpp"
#include "linkaudit/target_file.hpp"
#include "linkaudit/update.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace pellux::linkaudit {
namespace {

xmlNode* first_address(xmlDoc* doc) {
    static const XPathExpr expr(MODULE_ADDRESSES_LOOKUP);
    return first_xpath_node(doc, nullptr, expr);
}

// The code and language of the object's own address, without its issue: what names the
// citing object in a finding's fingerprint, the same in every issue and under any file
// name. Empty when the object has no module address.
std::string citing_code(xmlDoc* doc) {
    xmlNode* address = first_address(doc);
    Kind kind = address_kind(address);
    std::string code;
    if (kind == Kind::DATA_MODULE)
        build_dm_code(code, address_ident(kind, address), false, true);
    else if (kind == Kind::PUB_MODULE)
        build_pm_code(code, address_ident(kind, address), false, true);
    return code;
}

// The address elements a source registers: with -e and an externalPubs root, each of its
// externalPubAddress elements, else its first module address (which may be none) or, with
// `comments`, its first comment address when it has no module address.
std::vector<xmlNode*> addresses_of(xmlDoc* doc, bool external, bool comments = false) {
    xmlNode* root = xmlDocGetRootElement(doc);
    if (external && root != nullptr && std::strcmp(node_name(root), EXTERNAL_PUBS) == 0) {
        static const XPathExpr expr(EXTERNAL_PUB_ADDRESSES_LOOKUP);
        return nodes_of(eval_xpath(doc, nullptr, expr));
    }
    xmlNode* address = first_address(doc);
    if (address == nullptr && comments) {
        static const XPathExpr expr(COMMENT_ADDRESSES_LOOKUP);
        address = first_xpath_node(doc, nullptr, expr);
    }
    if (address == nullptr)
        return {};
    return {address};
}

// Whether the name `path` is there ("-" always is); fails with the system's reason.
Result names_file(const std::string& path) {
    struct stat st;
    if (path != "-" && stat(path.c_str(), &st) != 0)
        return Result::from_errno(errno, "stat");
    return {};
}

// Reads the whole regular file `path` into `bytes`; leaves them empty when it cannot.
void read_file_bytes(const std::string& path, std::string& bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !read_to_end(fd, bytes))
        bytes.clear();
    close(fd);
}

// Records the reference `ref` (its true line in `lines`) into `refs`, in update mode with the
// forms of its address items; false when an item cannot be judged by its form.
bool record_reference(xmlNode* ref, const ElementLines& lines, const CheckerSettings& settings,
                      RecordedReferences& refs) {
    ReferenceIdentity id = identify_reference(ref);
    if (!settings.update_refs) {
        refs.add(id, element_line(ref, lines));
        return true;
    }
    AddressItems items = reference_items(id.kind, ref);
    uint8_t mask = item_mask(items);
    ItemForms forms = item_forms_by_slot(items, likeness_of(settings));
    for (size_t slot = 0; slot < forms.size(); ++slot) {
        if ((mask & (1u << slot)) != 0 && !forms[slot])
            return false;
    }
    refs.add(id, element_line(ref, lines), mask, forms);
    return true;
}

// The html report of a run that writes nothing: what the publication trees compare of the
// items of `entry`, from its copy of them, which then goes.
EntryItems take_views(RegistryEntry& entry) {
    XmlNode copy = entry.copy.empty() ? XmlNode() : unpack_tree(entry.copy);
    EntryItems items = copy ? entry_items(entry.kind, copy.get()) : EntryItems{};
    entry.copy.clear();
    return items;
}

// What a read-only run takes from a source as its stream passes: the subtrees of its address
// (the one addresses_of would give) and, when its references are recorded, of each reference
// (those select_references would give, in document order), each handed to the checker's own
// code for nodes as the tree reading would hand it. Nothing else is built.
class SourceStream final : public StreamReading {
  public:
    SourceStream(const CheckerSettings& settings, const GraphLines* graph_lines,
                 bool record_references, const std::string& path, const GraphicsIndex& graphics)
        : settings_(settings), graph_lines_(graph_lines), record_(record_references),
          comments_(settings.checks_kind(CHECK_COMMENTS)),
          references_(record_references && settings.checks_kind(CHECK_REFERENCES)),
          views_(!settings.update_refs && settings.report.format == Format::HTML),
          added_kinds_(record_references && (settings.checks & ADDED_CHECKS) != 0),
          ids_(settings.checks_kind(CHECK_FRAGMENTS)),
          sketches_(references_ && !settings.update_refs) {
        // The kinds that --check adds, found in the same stream, and the ids that fragments
        // name, registered with the module entry (a source that is no target: its ids alone).
        if (added_kinds_ || ids_)
            kinds_.emplace(path, settings, graphics, added_kinds_ ? settings.checks : 0u, ids_);
        // An update run settles a target from its record only when its file is left as it is
        // unless a reference changes: with --keep-format when it is read whole, else when it
        // holds what its whole write gives, which the walk of its form tells as it passes.
        if (record_references && settings.update_refs && !settings.keep_format)
            form_.emplace();
    }

    // Where the read notes the true lines of the elements built.
    ElementLines* lines() { return &lines_; }

    void parsing(std::string_view bytes) override {
        if (form_)
            judged([&] { form_->parsing(bytes); });
    }

    Build started(const StreamElement& element) override {
        Build build = wanted(element);
        // Elements inside a subtree come to the walk with it.
        if (form_ && element.node == nullptr)
            judged([&] { form_->started(element, build == Build::SUBTREE); });
        return build;
    }

    void ended(const StreamName& name, size_t depth) override {
        if (sketch_.open()) {
            sketch_.end();
            if (!sketch_.open())
                take_sketch();
        }
        if (form_)
            judged([&] { form_->ended(name, depth); });
    }
    void text(const xmlChar* text, int length) override {
        if (sketch_.open())
            sketch_.text(text, length);
        if (form_)
            judged([&] { form_->text(text, length); });
    }
    void cdata(const xmlChar* text, int length) override {
        if (sketch_.open())
            sketch_.text(text, length);
        if (form_)
            judged([&] { form_->cdata(text, length); });
    }
    void comment(const xmlChar* text, size_t depth) override {
        // The lookups of a reference pass over its comments, as over those of its tree.
        if (form_)
            judged([&] { form_->comment(text, depth); });
    }
    void instruction(const xmlChar* target, const xmlChar* data, size_t depth) override {
        if (sketch_.open())
            sketch_.instruction(target);
        if (form_)
            judged([&] { form_->instruction(target, data, depth); });
    }
    void reference(const xmlChar* name) override {
        if (sketch_.open())
            sketch_.entity(name, doc_);
        if (form_)
            judged([&] { form_->reference(name); });
    }

    // Whether the walk of the form, once the document was read whole, tells that the file
    // holds what its whole write gives (true where no walk is made).
    bool saved_as_read() const { return !form_ || form_->verdict() == StreamedForm::Verdict::SAME; }

    void built(xmlNode* root) override {
        // A subtree inside a reference is part of the reference's sketch too.
        if (sketch_.open())
            sketch_.add_subtree(root);
        if (form_)
            judged([&] { form_->built(root); });
        for (const auto& [what, node] : waiting_)
            take(what, node != nullptr ? node : root);
        waiting_.clear();
        if (kinds_)
            kinds_->built(root);
    }

    void finished(xmlDoc* doc) override {
        if (kinds_)
            kinds_->read(doc);
    }

    // The record of the source, as read_source makes it from the tree; in update mode its
    // references only when `left_as_it_is` (its file is left as it is unless a reference
    // changes).
    void finish(SourceRecord& record, const std::string& path, bool recoded,
                bool left_as_it_is = true) {
        record.readable = true;
        if (module_)
            external_.insert(external_.begin(), std::move(*module_));
        else if (comment_)
            external_.insert(external_.begin(), std::move(*comment_));
        for (Address& address : external_) {
            if (settings_.query != Query::NONE) {
                address.node.file = path;
                record.nodes.push_back(std::move(address.node));
                if (graph_lines_ != nullptr)
                    record.graph_lines += graph_lines_->node(record.nodes.back());
            }
            address.entry.recoded = recoded;
            record.entries.push_back(std::move(address.entry));
            if (views_)
                record.items.push_back(std::move(address.items));
        }
        if (record_ && left_as_it_is && !unjudged_) {
            refs_.shrink();
            if (settings_.fingerprints())
                refs_.set_citing(citing_);
            record.references = std::move(refs_);
        }
        // As document_record finds them in the tree.
        bool with_ids = ids_ && !record.entries.empty();
        bool with_kinds = added_kinds_ && record.references;
        if (with_kinds || with_ids) {
            KindScan scan;
            std::vector<std::string> ids;
            kinds_->finish(with_kinds ? &scan : nullptr, with_ids ? &ids : nullptr);
            if (with_kinds)
                record.references->kinds() = std::move(scan);
            if (with_ids)
                record.entries.front().ids = std::move(ids);
        }
    }

  private:
    // Runs a step of the walk of the form; where it cannot tell, the tree reading must.
    template <typename Step> void judged(Step&& step) {
        step();
        if (form_->so_far() == StreamedForm::Verdict::CANNOT_TELL)
            leave_to_tree();
    }

    Build wanted(const StreamElement& element) {
        // The content elements enclosing this one (their depths).
        while (!content_.empty() && content_.back() >= element.depth)
            content_.pop_back();
        const bool in_content = !content_.empty();
        if (element.named(CONTENT))
            content_.push_back(element.depth);
        if (element.depth == 1)
            external_root_ =
                settings_.check_external_pubs && element.name.tree_named(EXTERNAL_PUBS);
        bool build = false;
        auto wait = [&](What what) {
            waiting_.push_back({what, element.node});
            build = true;
        };
        // The first module address is also what names the object in fingerprints.
        if (!module_seen_ && (named(element, DATA_MODULE_NAMES.address) ||
                              named(element, PUB_MODULE_NAMES.address))) {
            module_seen_ = true;
            wait(What::MODULE_ADDRESS);
        }
        if (external_root_ && element.named(EXTERNAL_PUB_NAMES.address)) {
            wait(What::EXTERNAL_ADDRESS);
        } else if (!external_root_ && comments_ && !comment_seen_ &&
                   element.named(COMMENT_NAMES.address)) {
            comment_seen_ = true;
            wait(What::COMMENT_ADDRESS);
        }
        // A target whose file would change anyway is read again: its references are not
        // recorded.
        bool recorded = !form_ || form_->so_far() != StreamedForm::Verdict::DIFFERS;
        bool module_reference = named(element, DATA_MODULE_NAMES.reference) ||
                                named(element, PUB_MODULE_NAMES.reference);
        const bool reference = references_ && recorded && (!settings_.content_only || in_content) &&
                               (module_reference || (settings_.check_external_pubs &&
                                                     element.named(EXTERNAL_PUB_NAMES.reference)));
        const bool for_kinds =
            kinds_ && kinds_->started(element, !settings_.content_only || in_content);
        // A module reference outside the subtrees being built, and built for nothing else, is
        // sketched as it passes.
        const bool sketched = reference && sketches_ && module_reference &&
                              element.node == nullptr && !build && !for_kinds;
        if (sketched)
            sketched_.push_back({sketch_.size(), element.line});
        else if (reference && sketch_.open())
            leave_to_tree(); // a reference inside a subtree inside a reference: its sketch
                             // would come after the outer one
        else if (reference)
            wait(What::REFERENCE);
        if (for_kinds)
            build = true;
        // Inside a reference, what is not built is sketched; a subtree comes whole to built().
        if ((sketched || sketch_.open()) && element.node == nullptr && !build)
            sketch_.start(element);
        doc_ = element.doc;
        return build ? Build::SUBTREE : Build::NONE;
    }

    // Records the references of the sketch just closed, as take() records them from nodes.
    void take_sketch() {
        for (const auto& [index, line] : sketched_) {
            if (leaves_to_tree())
                break;
            ReferenceSketch::Node node = ReferenceSketch::element(index);
            // A refdm is a reference only with a child element.
            if (sketch_.is(node, DATA_MODULE_NAMES.reference.older) &&
                !sketch_.has_child_element(node))
                continue;
            ReferenceIdentity id = identify_module_reference(sketch_, node);
            if (sketch_.refused()) {
                leave_to_tree();
                break;
            }
            refs_.add(id, line);
        }
        sketched_.clear();
        sketch_.clear();
    }

    enum class What { MODULE_ADDRESS, COMMENT_ADDRESS, EXTERNAL_ADDRESS, REFERENCE };
    struct Address {
        RegistryEntry entry;
        GraphNode node;
        EntryItems items; // views_
    };

    void take(What what, xmlNode* node) {
        if (what == What::REFERENCE) {
            // A refdm is a reference only with a child element.
            if (DATA_MODULE_NAMES.reference.older_name(node) && !has_child_element(node))
                return;
            if (!record_reference(node, lines_, settings_, refs_))
                unjudged_ = true;
            return;
        }
        if (what == What::MODULE_ADDRESS && settings_.fingerprints()) {
            Kind kind = address_kind(node);
            if (kind == Kind::DATA_MODULE)
                build_dm_code(citing_, address_ident(kind, node), false, true);
            else if (kind == Kind::PUB_MODULE)
                build_pm_code(citing_, address_ident(kind, node), false, true);
        }
        if (what == What::MODULE_ADDRESS && external_root_)
            return;
        // Updates copy the items; without -m, targets may be settled from their records,
        // which compare the forms of the items. The html report's views are made from a copy.
        std::optional<Likeness> forms;
        if (settings_.update_refs && !settings_.recode_object)
            forms = likeness_of(settings_);
        Expected<RegistryEntry> entry = prepare_entry(
            node, settings_.update_refs || views_ ? AddressCopy::ITEMS : AddressCopy::NONE, false,
            forms);
        if (!entry)
            return;
        Address address{std::move(*entry), {}, {}};
        if (views_)
            address.items = take_views(address.entry);
        if (settings_.query != Query::NONE)
            address.node = graph_node(address.entry, node, "");
        if (what == What::MODULE_ADDRESS)
            module_ = std::move(address);
        else if (what == What::COMMENT_ADDRESS)
            comment_ = std::move(address);
        else
            external_.push_back(std::move(address));
    }

    const CheckerSettings& settings_;
    const GraphLines* graph_lines_; // --graph: the node lines of its addresses
    const bool record_;
    const bool comments_;
    const bool references_;
    const bool views_;       // the html report of a run that writes nothing: see take_views
    const bool added_kinds_; // the kinds that --check adds are recorded
    const bool ids_;         // the ids of the document are registered
    std::optional<KindWalk> kinds_;
    // A run that writes nothing records its module references from their sketches.
    const bool sketches_;
    ReferenceSketch sketch_;
    xmlDoc* doc_ = nullptr; // the read's, which declares the entities a reference refers to
    std::vector<std::pair<size_t, long>> sketched_; // the references in it, with their lines
    std::vector<size_t> content_;
    bool external_root_ = false;
    bool module_seen_ = false;
    bool comment_seen_ = false;
    std::vector<std::pair<What, xmlNode*>> waiting_;
    std::optional<Address> module_, comment_;
    std::vector<Address> external_;
    RecordedReferences refs_;
    bool unjudged_ = false; // update mode: a reference's items cannot be judged by their form
    std::optional<StreamedForm> form_;
    std::string citing_;
    ElementLines lines_;
};

// The -m object as the recoding reads it: the elements before its first module address (the
// one first_address finds in the tree) kept without their text, so that the address is the
// first there too, the address whole, nothing after it.
class RecodeStream final : public StreamReading {
  public:
    Build started(const StreamElement& element) override {
        if (found_)
            return Build::NONE;
        if (named(element, DATA_MODULE_NAMES.address) || named(element, PUB_MODULE_NAMES.address)) {
            found_ = true;
            return Build::KEEP_SUBTREE;
        }
        return Build::KEEP;
    }

  private:
    bool found_ = false;
};

} // namespace

Checker::Checker(CheckerSettings settings)
    : settings_(std::move(settings)), resolver_(settings_, registry_),
      graph_lines_(settings_.query == Query::GRAPH ? make_graph_lines(settings_.report.format)
                                                   : nullptr) {
    if (settings_.checks_kind(CHECK_GRAPHICS))
        graphics_.add_search_paths(settings_.graphics_paths);
}

void Checker::prepare_graphics(const std::string& path) {
    if (settings_.checks_kind(CHECK_GRAPHICS))
        graphics_.add_folder(directory_of(path));
}

bool Checker::checks_added_kinds() const {
    return (settings_.checks & ADDED_CHECKS) != 0;
}

SourceRecord Checker::read_source(Worker& worker, const std::string& path, bool recoded,
                                  bool record_references) const {
    std::optional<SourceRecord> streamed = stream_source(
        path, recoded, record_references,
        [&](StreamReading& reading, ElementLines* lines, StreamedFile* file) {
            return worker.stream(
                path, {.parser = CHECKER_READ_OPTIONS, .keep = source_keep(record_references)},
                reading, lines, file);
        });
    if (streamed) {
        worker.take_messages();
        return std::move(*streamed);
    }
    SourceRecord record;
    ReadDocument read = worker.read(path, {.parser = CHECKER_READ_OPTIONS,
                                           .true_lines = record_references,
                                           .keep = source_keep(record_references)});
    record.read_as = read.stamp;
    if (!read.doc)
        record.read_failure = read.outcome.reason();
    worker.take_messages();
    if (!read.doc)
        return record;
    SourceRecord read_record =
        document_record(read.doc.get(), read.lines, path, recoded, record_references, read.bytes);
    read_record.read_as = read.stamp;
    return read_record;
}

Keep Checker::source_keep(bool record_references) const {
    // A target that may be settled from its record is read once, for the parse and for what
    // tells whether its file is left as it is.
    bool compared = record_references && settings_.update_refs && !settings_.recode_object;
    return compared ? Keep::BYTES : Keep::NOTHING;
}

std::optional<SourceRecord> Checker::stream_source(
    const std::string& path, bool recoded, bool record_references,
    const std::function<Expected<StreamOutcome>(StreamReading&, ElementLines*, StreamedFile*)>&
        read) const {
    SourceStream stream(settings_, graph_lines_.get(), record_references, path, graphics_);
    SourceRecord record;
    StreamedFile file;
    Expected<StreamOutcome> outcome =
        read(stream, record_references ? stream.lines() : nullptr, &file);
    record.read_as = file.stamp;
    if (!outcome) {
        record.read_failure = outcome.reason();
        return record;
    }
    switch (*outcome) {
    case StreamOutcome::READ:
        // A target of an update run is left as it is when it was read whole and, without
        // --keep-format, holds what its whole write gives (see left_as_it_is).
        stream.finish(record, path, recoded,
                      !settings_.update_refs || (!file.bytes.empty() && stream.saved_as_read()));
        return record;
    case StreamOutcome::USE_TREE:
        break;
    }
    return std::nullopt;
}

SourceRecord Checker::document_record(xmlDoc* doc, const ElementLines& lines,
                                      const std::string& path, bool recoded, bool record_references,
                                      const std::string& bytes) const {
    SourceRecord record;
    record.readable = true;
    // Updates copy the items, and the html report tells which references an update would
    // change (in a run that writes nothing from views of them, made from the copy, which then
    // goes); without -m, targets may be settled from their records, which compare the forms
    // of the items.
    bool views = !settings_.update_refs && settings_.report.format == Format::HTML;
    bool items = settings_.update_refs || views;
    AddressCopy copy = items ? AddressCopy::ITEMS : AddressCopy::NONE;
    std::optional<Likeness> forms;
    if (settings_.update_refs && !settings_.recode_object)
        forms = likeness_of(settings_);
    for (xmlNode* address :
         addresses_of(doc, settings_.check_external_pubs, settings_.checks_kind(CHECK_COMMENTS))) {
        Expected<RegistryEntry> entry = prepare_entry(address, copy, recoded, forms);
        if (!entry)
            continue;
        if (views)
            record.items.push_back(take_views(*entry));
        if (settings_.query != Query::NONE) {
            record.nodes.push_back(graph_node(*entry, address, path));
            if (graph_lines_)
                record.graph_lines += graph_lines_->node(record.nodes.back());
        }
        record.entries.push_back(std::move(*entry));
    }
    // In update mode a target whose file would change anyway is read again, so its
    // references are recorded only once that is ruled out (which a first differing byte
    // tells early).
    bool recorded =
        record_references && (!settings_.update_refs || left_as_it_is(doc, path, bytes));
    if (recorded) {
        RecordedReferences& refs = record.references.emplace();
        if (!record_references_of(doc, lines, refs)) {
            record.references.reset();
        } else {
            refs.shrink();
            if (settings_.fingerprints())
                refs.set_citing(citing_code(doc));
        }
    }
    // The kinds that --check adds are found in the same document, and the ids that
    // fragments name registered with its module entry.
    bool with_ids = settings_.checks_kind(CHECK_FRAGMENTS) && !record.entries.empty();
    if ((record.references && checks_added_kinds()) || with_ids) {
        std::vector<std::string> ids;
        // A source that is no target is walked for its ids alone.
        unsigned kinds = record.references ? settings_.checks : 0;
        KindScan scan =
            scan_kinds(doc, lines, path, settings_, graphics_, kinds, with_ids ? &ids : nullptr);
        if (record.references)
            record.references->kinds() = std::move(scan);
        if (with_ids)
            record.entries.front().ids = std::move(ids);
    }
    return record;
}

bool Checker::record_references_of(xmlDoc* doc, const ElementLines& lines,
                                   RecordedReferences& refs) const {
    if (!settings_.checks_kind(CHECK_REFERENCES))
        return true;
    for (xmlNode* ref :
         select_references(doc, settings_.content_only, settings_.check_external_pubs)) {
        if (!record_reference(ref, lines, settings_, refs))
            return false;
    }
    return true;
}

bool Checker::left_as_it_is(xmlDoc* doc, const std::string& path, const std::string& bytes) const {
    // With --keep-format a target whose replacements all stay out keeps its bytes, when it is
    // a regular file that could be read into memory whole (as a read with Keep::SPANS reads
    // it): then its bytes were kept. Without, the file must hold the bytes its whole write
    // would give.
    if (settings_.keep_format)
        return !bytes.empty();
    return bytes.empty() ? file_serializes_to(doc, path) : serializes_to(doc, bytes);
}

void Checker::register_record(SourceRecord& record, const std::string& path) {
    if (!record.readable)
        return;
    if (settings_.verbose)
        print_registering(path);
    print_out(record.graph_lines);
    // The html report of a run that writes nothing: its workers draw the trees.
    if (!record.items.empty()) {
        for (const RegistryEntry& entry : record.entries) {
            if (entry.kind == Kind::PUB_MODULE)
                publication_sources_.insert(path);
        }
    }
    for (RegistryEntry& entry : record.entries)
        registry_.add(std::move(entry));
    for (EntryItems& items : record.items)
        tree_items_.push_back(std::move(items));
    // The recorded references share the registry's codes (most name a registered object), on
    // the committer, before the target phase's workers read them.
    if (record.references)
        record.references->intern(registry_.codes());
    // The nodes keep the registry's positions.
    for (GraphNode& node : record.nodes)
        graph_.add(std::move(node));
    record.entries.clear();
    record.nodes.clear();
}

std::optional<TargetReport> Checker::check_recorded(Worker& worker, const std::string& path,
                                                    const RecordedReferences& references) const {
    // The references were recorded from the file read under this very name in this run, so
    // the name is not looked up again (once per target, it was a call to the system per file).
    TargetReport report;
    report.path = path;
    report.checked = true;
    report.citing = references.citing();
    if (!settings_.update_refs) {
        resolver_.resolve_recorded(references, report);
        if (checks_added_kinds()) {
            resolver_.resolve_kinds(references.kinds(), report);
            report.graphics = references.kinds().graphics;
        }
        note_found_kinds(report);
        render_graph(report);
        draw_tree(worker, report, nullptr, nullptr);
        return report;
    }
    if (!resolver_.resolve_recorded_updates(references, report))
        return std::nullopt;
    if (checks_added_kinds())
        resolver_.resolve_kinds(references.kinds(), report);
    // Stopped by -F, the target is not written, as when it is read again; else its update
    // changes nothing.
    report.unchanged = report.resolution != Resolution::FAIL;
    return report;
}

void Checker::resolve_document(xmlDoc* doc, const ElementLines& lines, xmlDoc* recode_doc,
                               TargetReport& report, XmlDoc& recode_copy,
                               ReplacementObserver* observer) const {
    // Recoding copies from the recode object into the target; the two must not share nodes.
    if (recode_doc == doc && doc != nullptr) {
        recode_copy.reset(xmlCopyDoc(recode_doc, 1));
        recode_doc = recode_copy.get();
    }
    xmlNode* recode_address = recode_doc != nullptr ? first_address(recode_doc) : nullptr;
    report.checked = true;
    // Found before any update changes the target.
    std::optional<KindScan> kinds;
    if (checks_added_kinds())
        kinds =
            scan_kinds(doc, lines, report.path, settings_, graphics_, settings_.checks, nullptr);
    std::vector<xmlNode*> refs;
    if (settings_.checks_kind(CHECK_REFERENCES))
        refs = select_references(doc, settings_.content_only, settings_.check_external_pubs);
    resolver_.resolve_references(refs, lines, recode_address, report, observer);
    if (kinds) {
        resolver_.resolve_kinds(*kinds, report);
        report.graphics = std::move(kinds->graphics);
    }
    note_found_kinds(report);
}

TargetReport Checker::read_target(Worker& worker, const std::string& path) const {
    // The name is not looked up before it is read: the read opens it under that very name and
    // fails with the same reason where a lookup would (a stat per target besides the read's).
    // A target that an update may change is read as a tree, to be changed.
    if (!settings_.update_refs) {
        std::optional<TargetReport> streamed = stream_target(
            path, [&](StreamReading& reading, ElementLines* lines, StreamedFile* file) {
                return worker.stream(path, {.parser = CHECKER_READ_OPTIONS}, reading, lines, file);
            });
        worker.take_messages();
        if (streamed) {
            draw_tree(worker, *streamed, nullptr, nullptr);
            return std::move(*streamed);
        }
    }
    return read_target_tree(worker, path);
}

std::optional<TargetReport> Checker::stream_target(
    const std::string& path,
    const std::function<Expected<StreamOutcome>(StreamReading&, ElementLines*, StreamedFile*)>&
        read) const {
    // A target's, whose nodes are no lines.
    SourceStream stream(settings_, nullptr, true, path, graphics_);
    TargetReport report;
    report.path = path;
    StreamedFile file;
    Expected<StreamOutcome> outcome = read(stream, stream.lines(), &file);
    // A name that is not read at all (not there, not a regular file) is not read by the tree
    // reading either, for the same reason.
    if (!outcome && !file.stamp) {
        report.unreadable = outcome.reason();
        return report;
    }
    // The stream reads from the descriptor, which keeps no copy of a big file in memory; the
    // tree reading parses a file from memory where it can, which passes some documents that a
    // read from the descriptor fails on (a text or a name past libxml2's limits on what it
    // looks ahead at). So what the stream cannot parse is left to the tree reading, which says
    // why, or reads it after all.
    if (!outcome || *outcome == StreamOutcome::USE_TREE)
        return std::nullopt;
    report.read_as = file.stamp;
    report.cut_short = file.cut_short;
    SourceRecord record;
    stream.finish(record, path, false);
    // Resolved as a target recorded by the source phase is (check_recorded): the findings
    // its tree's references give.
    const RecordedReferences& references = *record.references;
    if (settings_.fingerprints())
        report.citing = references.citing();
    report.checked = true;
    resolver_.resolve_recorded(references, report);
    if (checks_added_kinds()) {
        resolver_.resolve_kinds(references.kinds(), report);
        report.graphics = references.kinds().graphics;
    }
    note_found_kinds(report);
    render_graph(report);
    return report;
}

TargetReport Checker::read_target_tree(Worker& worker, const std::string& path) const {
    TargetReport report;
    report.path = path;
    bool keep_format = settings_.keep_format && settings_.update_refs;
    // Without --keep-format the file is read once, for the parse and for the comparison
    // that tells whether its write would change it.
    ReadDocument read = worker.read(path, {.parser = CHECKER_READ_OPTIONS,
                                           .true_lines = true,
                                           .keep = keep_format ? Keep::SPANS : Keep::BYTES});
    const XmlDoc& doc = read.doc;
    const SourceOffsets& offsets = read.offsets;
    std::string& bytes = read.bytes;
    if (!doc)
        report.unreadable = read.outcome.reason();
    worker.take_messages();
    if (!doc)
        return report;
    report.read_as = read.stamp;
    report.cut_short = read.cut_short;
    if (settings_.fingerprints())
        report.citing = citing_code(doc.get());
    XmlDoc recode_doc;
    if (settings_.recode_object) {
        const std::string& object = *settings_.recode_object;
        std::optional<XmlDoc> streamed = stream_recode_object(
            [&](StreamReading& reading, ElementLines* lines, StreamedFile* file) {
                return worker.stream(object, {.parser = RECODE_READ_OPTIONS}, reading, lines, file);
            });
        recode_doc = streamed ? std::move(*streamed)
                              : worker.read(object, {.parser = RECODE_READ_OPTIONS}).doc;
    }
    report.parser_messages = worker.take_messages();
    // What the recoding copies from stays until the keeper's outcome, which may copy from it.
    XmlDoc recode_copy;
    // Declared after the documents, which it reads until its outcome.
    std::optional<FormatKeeper> keeper;
    if (keep_format)
        keeper.emplace(doc.get(), offsets);
    resolve_document(doc.get(), read.lines, recode_doc.get(), report, recode_copy,
                     keeper ? &*keeper : nullptr);
    render_graph(report);
    draw_tree(worker, report, doc.get(), &read.lines);
    if (report.resolution == Resolution::FAIL || !settings_.update_refs || report.unwritable)
        return report;
    if (keeper) {
        FormatKeeper::Outcome outcome = keeper->outcome();
        switch (outcome.kind) {
        case FormatKeeper::Outcome::UNCHANGED:
            // A file keeps its bytes, inode and times; standard output still gets the document.
            report.unchanged = path != "-";
            report.bytes = offsets.bytes();
            return report;
        case FormatKeeper::Outcome::SPLICED:
            if (settings_.dry_run)
                report.diff = preview_diff(path, offsets.bytes(), outcome.bytes, &outcome.splices);
            report.bytes = std::move(outcome.bytes);
            return report;
        case FormatKeeper::Outcome::WHOLE:
            report.rewritten_whole = std::move(outcome.reason);
            break;
        }
    }
    std::string data;
    Result serialized = serialize_document(doc.get(), data);
    if (!serialized)
        report.unwritable = serialized.reason();
    if (serialized) {
        report.unchanged = path != "-" && (bytes.empty() ? file_holds(path, data) : bytes == data);
        if (settings_.dry_run && !report.unchanged) {
            // The bytes the file holds now: as read, or read again where they were not kept.
            if (keep_format)
                bytes = offsets.bytes();
            else if (bytes.empty() && path != "-")
                read_file_bytes(path, bytes);
            report.diff = preview_diff(path, bytes, data, nullptr);
        }
        report.bytes = std::move(data);
    }
    return report;
}

std::optional<XmlDoc> Checker::stream_recode_object(
    const std::function<Expected<StreamOutcome>(StreamReading&, ElementLines*, StreamedFile*)>&
        read) {
    RecodeStream stream;
    StreamedFile file;
    Expected<StreamOutcome> outcome = read(stream, nullptr, &file);
    if (outcome && *outcome == StreamOutcome::USE_TREE)
        return std::nullopt;
    return std::move(file.doc);
}

void Checker::note_found_kinds(TargetReport& report) const {
    if (settings_.query == Query::NONE)
        return;
    for (const Finding& finding : report.findings) {
        if (finding.type != FindingType::INVALID_REFERENCE || !finding.reason)
            continue;
        ResolvedReference& ref = report.resolved.emplace_back();
        ref.id.kind = finding.kind;
        ref.id.code = finding.full_code.empty() ? finding.code : finding.full_code;
        ref.id.bare = finding.code;
        ref.id.issue = finding.issue;
        ref.id.language = finding.language;
        ref.line = finding.line;
        ref.found = finding;
    }
}

void Checker::render_graph(TargetReport& report) const {
    if (graph_lines_)
        report.graph_lines = graph_lines_->edges(report, graph_, registry_);
}

void Checker::draw_tree(Worker& worker, TargetReport& report, xmlDoc* doc,
                        const ElementLines* lines) const {
    // With -u the trees are read once every write is in place (Reporter::finish).
    if (settings_.report.format != Format::HTML || settings_.update_refs || !report.checked ||
        !publication_candidate(report.path, publication_sources_))
        return;
    // The views of every entry, unless some were registered otherwise (with copies).
    const std::vector<EntryItems>* items =
        tree_items_.size() == registry_.size() ? &tree_items_ : nullptr;
    ReadDocument read;
    if (doc == nullptr) {
        // Read again for its tree alone, as a stream: only the parts of its entries are built.
        StreamedTree streamed = stream_publication_tree(
            report.path, registry_, settings_, items,
            [&](StreamReading& reading, ElementLines* stream_lines) {
                return worker.stream(report.path, {.parser = CHECKER_READ_OPTIONS}, reading,
                                     stream_lines);
            });
        worker.take_messages();
        if (!streamed.use_tree) {
            report.tree = std::move(streamed.tree);
            return;
        }
        read = worker.read(report.path, {.parser = CHECKER_READ_OPTIONS, .true_lines = true});
        worker.take_messages();
        doc = read.doc.get();
        lines = &read.lines;
    }
    if (is_publication_module(doc))
        report.tree = publication_tree(doc, *lines, report.path, registry_, settings_, items);
}

bool Checker::commit_target(TargetReport& report) {
    if (!report.checked)
        return true;
    if (report.resolution == Resolution::FAIL)
        return false;
    if (!settings_.update_refs || report.unchanged)
        return true;
    // A dry run shows what the write would change and writes nothing.
    if (settings_.dry_run) {
        if (!report.diff.empty()) {
            would_change_ = true;
            print_out(report.diff);
        }
        return true;
    }
    if (!report.bytes) {
        report_failures({{report.path, report.unwritable.value_or(CANNOT_BE_ENCODED)}});
        return true;
    }
    // Written back, the document would take the place of the whole file and lose the rest.
    if (report.cut_short) {
        report_failures({{report.path, "the document ends before the end of the file"}});
        return true;
    }
    write_bytes(*report.bytes, report.path, report.read_as);
    return true;
}

bool Checker::must_finish_writes_before(const std::string& path) const {
    // The name is looked up only where a write is waiting.
    return (written_.holds(path) ||
            (settings_.recode_object && written_.holds(*settings_.recode_object))) &&
           names_file(path);
}

bool Checker::write_bytes(const std::string& data, const std::string& path,
                          const std::optional<FileStamp>& read_as) {
    if (path == "-") {
        Result written = write_standard_output(data);
        if (written) {
            ++files_written_;
            return true;
        }
        report_failures({written.about(path)});
        return false;
    }
    auto file = std::make_unique<AtomicFile>(path);
    if (read_as)
        file->expect(*read_as);
    Result written = file->write(data);
    for (const std::string& warning : file->warnings())
        print_write_warning(path, warning);
    if (!written) {
        report_failures({written.about(path)});
        return false;
    }
    ++files_written_;
    report_batch_failures(written_.add(std::move(file), path));
    return true;
}

void Checker::finish_writes() {
    report_batch_failures(written_.flush());
}

void Checker::finish_unfinished_writes(const std::vector<std::string_view>& paths) {
    // A dry run writes nothing, not even what an interrupted run left unfinished.
    bool writes = (settings_.update_refs || settings_.recover) && !settings_.dry_run;
    for (std::string_view path : paths) {
        if (path == "-")
            continue;
        size_t slash = path.rfind('/');
        std::string folder(slash == std::string::npos ? std::string_view()
                                                      : path.substr(0, slash + 1));
        if (!folders_looked_in_.insert(folder).second)
            continue;
        for (UnfinishedCopy& copy : unfinished_copies(folder)) {
            if (copy.target().empty()) {
                print_write_warning(copy.copy(), "holds the new content of a file with several "
                                                 "links that is no longer in its folder; left "
                                                 "as it is");
            } else if (copy.foreign()) {
                print_write_warning(copy.target(), "left " + copy.copy() +
                                                       ", named as its copy in place, as it is: "
                                                       "neither this user nor the file's owner "
                                                       "made it");
            } else if (!writes) {
                print_write_warning(copy.target(),
                                    "an interrupted run left its write in place unfinished; its "
                                    "new content is in " +
                                        copy.copy() +
                                        ", which a run with -u, -m or --recover "
                                        "finishes");
            } else if (Result finished = copy.finish(); finished) {
                print_write_warning(copy.target(), "finished the write in place that an "
                                                   "interrupted run left unfinished, from " +
                                                       copy.copy());
            } else {
                report_failures({{copy.target(), finished.reason() + " (its new content is in " +
                                                     copy.copy() + ")"}});
            }
        }
    }
}

void Checker::report_batch_failures(const std::vector<CommitBatch::Failure>& failures) {
    // The batch's targets were counted as written when they joined it.
    files_written_ -= failures.size();
    report_failures(failures);
}

void Checker::report_failures(const std::vector<CommitBatch::Failure>& failures) {
    for (const CommitBatch::Failure& failure : failures) {
        write_failed_ = true;
        print_write_failure(failure.path, failure.reason);
    }
}

} // namespace pellux::linkaudit
