// The streaming readings held to the tree readings they stand in for: for one document's bytes,
// what a tool lists from the stream must be what it lists from the tree, output for output,
// with the same messages from libxml2 and the same reason when the document cannot be read.
// The differential fuzz target and the tests share it.
#pragma once

#include "citations/lister.hpp"
#include "core/csdb/element_names.hpp"
#include "core/run/worker.hpp"
#include "core/xml/packed_tree.hpp"
#include "core/xml/serialize.hpp"
#include "core/xml/stream_reader.hpp"
#include "core/xml/xml_io.hpp"
#include "core/xml/xpath.hpp"
#include "inventory/columns.hpp"
#include "inventory/rows.hpp"
#include "inventory/selection.hpp"
#include "linkaudit/checker.hpp"
#include "linkaudit/update.hpp"

#include <libxml/xmlerror.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pellux::stream_check {

// The name every checked document is read under (messages name it).
inline const std::string DOCUMENT_NAME = "DMC-STREAM.XML";

namespace detail {

// What one reading of a document gave.
struct Reading {
    std::string messages;
    std::string failure; // why the document could not be read, when it could not
};

// libxml2's messages of this thread go to the worker's memory stream, as in the tools. The
// worker's own contexts read nothing here: one context reads every checked document as a tree
// and one streams them, as a worker's do every object of its run.
struct Reader {
    Worker worker;
    XmlParserCtxt tree_parser{new_parser_context()};
    XmlParserCtxt parser{new_parser_context()};

    static Reader& get() {
        thread_local Reader reader;
        return reader;
    }

    XmlDoc tree(std::string_view bytes, int options, Reading& out) {
        if (bytes.size() > static_cast<size_t>(INT_MAX))
            return nullptr;
        XmlDoc doc(xmlCtxtReadMemory(tree_parser.get(), bytes.data(),
                                     static_cast<int>(bytes.size()), DOCUMENT_NAME.c_str(), nullptr,
                                     options | WORKER_READ_OPTIONS));
        out.messages = worker.take_messages();
        if (!doc)
            out.failure = last_parse_failure().text;
        return doc;
    }

    Expected<StreamOutcome> stream(std::string_view bytes, int options, StreamReading& reading,
                                   Reading& out) {
        Expected<StreamOutcome> outcome = stream_xml_memory(
            bytes, DOCUMENT_NAME,
            {.parser = options | WORKER_READ_OPTIONS, .context = parser.get()}, nullptr, reading);
        out.messages = worker.take_messages();
        if (!outcome)
            out.failure = outcome.reason();
        return outcome;
    }
};

inline void compare(std::vector<std::string>& found, const std::string& what,
                    const std::string& tree, const std::string& stream) {
    if (tree != stream)
        found.push_back(what + ": tree \"" + tree + "\", stream \"" + stream + "\"");
}

inline void compare(std::vector<std::string>& found, const std::string& setting,
                    const Reading& tree, const Reading& stream) {
    compare(found, setting + " messages", tree.messages, stream.messages);
    compare(found, setting + " failure", tree.failure, stream.failure);
}

// The reference lister under the settings that change what it lists (-a, -c, -N); lookups
// go to the working directory, whatever it holds.
struct Listers {
    std::vector<std::unique_ptr<citations::CitationSettings>> settings;
    std::vector<std::unique_ptr<citations::ReferenceLister>> listers;

    Listers() {
        for (int bits = 0; bits < 8; ++bits) {
            auto s = std::make_unique<citations::CitationSettings>();
            s->codes_only = (bits & 1) != 0;
            s->content_only = (bits & 2) != 0;
            s->omit_issue = (bits & 4) != 0;
            listers.push_back(std::make_unique<citations::ReferenceLister>(*s, "."));
            settings.push_back(std::move(s));
        }
    }
};

inline std::string describe(const citations::ObjectCitations& listed) {
    std::string text = listed.readable ? "readable" : "unreadable";
    for (size_t i = 0; i < listed.size(); ++i)
        text += " [" + listed[i].code + " -> " + (listed[i].file ? *listed[i].file : "none") + "]";
    return text;
}

} // namespace detail

// What checking one document found.
struct Outcome {
    std::vector<std::string> differences; // described; empty when the readings agree
    bool left_to_tree = false; // whether the stream left the document to the tree reading
    // Whether an update run's walk of the form left the document to the tree reading (it cannot
    // tell whether the file holds what the whole write gives).
    bool form_left_to_tree = false;

    // The differences, a line each.
    std::string described() const {
        std::string text;
        for (const std::string& difference : differences)
            text += difference + "\n";
        return text;
    }
};

namespace detail {

inline void citations_differences(std::string_view bytes, Outcome& outcome) {
    std::vector<std::string>& found = outcome.differences;
    static const Listers all;
    Reader& reader = Reader::get();
    // One tree serves every setting; each streams anew.
    Reading tree;
    XmlDoc doc = reader.tree(bytes, XML_PARSE_NONET, tree);
    for (size_t i = 0; i < all.listers.size(); ++i) {
        const citations::ReferenceLister& lister = *all.listers[i];
        const std::string setting = "citations " + std::to_string(i);
        Reading stream;
        citations::ObjectCitations from_tree = lister.list_document(doc.get(), DOCUMENT_NAME);
        std::optional<citations::ObjectCitations> from_stream =
            lister.list_stream(DOCUMENT_NAME, [&](StreamReading& reading) {
                return reader.stream(bytes, XML_PARSE_NONET, reading, stream);
            });
        // A document the stream leaves to the tree reading is read as a tree by the tools.
        if (!from_stream) {
            outcome.left_to_tree = true;
            continue;
        }
        compare(found, setting, tree, stream);
        compare(found, setting + " listing", describe(from_tree), describe(*from_stream));
    }
}

inline std::string describe(const inventory::ObjectRow& row) {
    std::string text = row.row ? "row " + *row.row : "no row";
    if (row.missing)
        text += ", missing " + row.missing->parent + "/" + row.missing->child;
    return text;
}

inline void inventory_differences(std::string_view bytes, Outcome& outcome) {
    using inventory::ObjectKind;
    std::vector<std::string>& found = outcome.differences;
    Reader& reader = Reader::get();
    // Every cell, with the single title and with both title cells.
    static const unsigned column_sets[] = {
        inventory::SHOW_ALL_BUT_TITLE | inventory::SHOW_TITLE,
        inventory::SHOW_ALL_BUT_TITLE | inventory::SHOW_TECH_NAME | inventory::SHOW_INFO_NAME,
    };
    Reading tree;
    XmlDoc doc = reader.tree(bytes, 0, tree);
    for (ObjectKind kind : {ObjectKind::DATA_MODULE, ObjectKind::PUB_MODULE, ObjectKind::COMMENT,
                            ObjectKind::ICN_METADATA}) {
        const std::string setting = "inventory kind " + std::to_string(static_cast<int>(kind));
        for (unsigned columns : column_sets) {
            const bool replace = columns == column_sets[0];
            Reading stream;
            inventory::ObjectRow from_tree;
            from_tree.path = DOCUMENT_NAME;
            if (doc)
                from_tree = inventory::object_row(kind, doc.get(), DOCUMENT_NAME, columns, replace);
            std::optional<inventory::ObjectRow> from_stream = inventory::stream_object_row(
                kind, DOCUMENT_NAME, columns, replace,
                [&](StreamReading& reading) { return reader.stream(bytes, 0, reading, stream); });
            if (!from_stream) {
                outcome.left_to_tree = true;
                continue;
            }
            compare(found, setting, tree, stream);
            compare(found, setting + " row", describe(from_tree), describe(*from_stream));
        }
        if (kind == ObjectKind::DATA_MODULE || kind == ObjectKind::ICN_METADATA) {
            Reading stream;
            const bool official_tree = inventory::is_official_document(doc.get(), kind);
            std::optional<bool> official_stream =
                inventory::stream_official(kind, [&](StreamReading& reading) {
                    return reader.stream(bytes, 0, reading, stream);
                });
            if (!official_stream) {
                outcome.left_to_tree = true;
                continue;
            }
            compare(found, setting + " official", tree, stream);
            compare(found, setting + " official", official_tree ? "yes" : "no",
                    *official_stream ? "yes" : "no");
        }
    }
}

// The file the checker's readings read (they read files only, with true lines): one per
// thread, in a folder of its own that goes with the process.
struct CheckedFile {
    std::string folder;
    std::string path;

    CheckedFile() {
        std::string pattern = "/tmp/pellux-stream-check-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder = pattern;
        path = folder + "/" + DOCUMENT_NAME;
    }
    ~CheckedFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    static const CheckedFile& get() {
        thread_local CheckedFile file;
        return file;
    }

    static const std::string& holding(std::string_view bytes) {
        const CheckedFile& file = get();
        std::ofstream(file.path, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file.path;
    }
};

// A node as libxml2 writes it (a copy that belongs to no document included).
inline std::string node_text(xmlNode* node) {
    xmlBuffer* buffer = xmlBufferCreate();
    if (buffer == nullptr)
        throw std::bad_alloc();
    xmlNodeDump(buffer, node->doc, node, 0, 0);
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                     static_cast<size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return text;
}

inline std::string describe(const linkaudit::ReferenceIdentity& id) {
    return std::to_string(static_cast<int>(id.kind)) + " " + id.code + " " + id.bare + " " +
           id.issue.value_or("-") + " " + id.language.value_or("-") + " " +
           std::to_string(id.switches.with_issue) + std::to_string(id.switches.with_language);
}

inline std::string describe(const linkaudit::Finding& f) {
    return " finding " + std::to_string(static_cast<int>(f.type)) + " " +
           std::to_string(static_cast<int>(f.kind)) + " " + f.code + " " + f.full_code + " " +
           std::to_string(f.line) + " " + std::to_string(f.with_issue) +
           std::to_string(f.with_language) + " " + f.issue.value_or("-") + " " +
           f.language.value_or("-") + " " + f.detail + " " +
           (f.reason ? std::to_string(static_cast<int>(*f.reason)) : "-") + " " + f.type_name;
}

inline std::string describe(const std::vector<linkaudit::FoundGraphic>& graphics) {
    std::string text;
    for (const linkaudit::FoundGraphic& graphic : graphics)
        text += " graphic " + graphic.icn + " " + graphic.file;
    return text;
}

// What the kinds that --check adds found in a document.
inline std::string describe(const linkaudit::KindScan& scan) {
    std::string text = " kinds " + std::to_string(scan.references);
    for (const linkaudit::Finding& finding : scan.findings)
        text += describe(finding);
    for (const linkaudit::PendingReference& ref : scan.pending.all())
        text +=
            " pending " + std::to_string(ref.line) + " " + describe(ref.id) + " #" + ref.fragment;
    return text + describe(scan.graphics);
}

// `updates`: the references were recorded with their items, as in update mode.
inline std::string describe(const linkaudit::SourceRecord& record, bool updates) {
    std::string text = record.readable ? "readable" : "unreadable";
    for (const linkaudit::RegistryEntry& entry : record.entries) {
        text += " entry " + std::to_string(static_cast<int>(entry.kind)) +
                (entry.recoded ? " recoded" : "");
        for (const std::string& code : entry.codes)
            text += " [" + code + "]";
        if (!entry.copy.empty()) {
            XmlNode copy = unpack_tree(entry.copy);
            text += " copy " + (copy ? node_text(copy.get()) : "(not unpacked)");
        }
        if (entry.forms) {
            for (const std::optional<std::string>& form : *entry.forms)
                text += " form " + form.value_or("-");
        }
        for (const std::string& id : entry.ids)
            text += " id " + id;
    }
    for (const linkaudit::EntryItems& items : record.items) {
        text += items.held() ? " views" : " no views";
        for (Vocabulary vocabulary : {Vocabulary::CURRENT, Vocabulary::OLDER}) {
            for (const linkaudit::ItemView& view : items.views(vocabulary))
                text += view.present
                            ? " [" + view.form.value_or("-") + "|" + view.text.value_or("-") + "]"
                            : " [none]";
        }
    }
    for (const linkaudit::GraphNode& node : record.nodes)
        text += " node " + node.file + " " + node.code + " " + node.issue.value_or("-") + " " +
                node.language.value_or("-") + " " + node.full_code + " \"" + node.title + "\"";
    text += " graph \"" + record.graph_lines + "\"";
    if (record.references) {
        const linkaudit::RecordedReferences& refs = *record.references;
        text += " citing " + refs.citing() + describe(refs.kinds());
        for (size_t i = 0; i < refs.size(); ++i) {
            linkaudit::ReferenceIdentity id = refs.identity(i);
            text += " ref " + std::to_string(refs.line(i)) + " " +
                    std::to_string(static_cast<int>(id.kind)) + " " + id.code + " " + id.bare +
                    " " + id.issue.value_or("-") + " " + id.language.value_or("-");
            if (updates) {
                text += " items " + std::to_string(refs.item_mask(i));
                for (size_t slot = 0; slot < linkaudit::ItemForms().size(); ++slot) {
                    if ((refs.item_mask(i) & (1u << slot)) != 0)
                        text += " " + std::string(refs.item_form(i, slot));
                }
            }
        }
    }
    return text;
}

inline std::string describe(const linkaudit::TargetReport& report) {
    std::string text =
        (report.checked ? "checked" : "unchecked") +
        (" \"" + report.unreadable.value_or("-") + "\"") + " citing " + report.citing +
        " resolution " + std::to_string(static_cast<int>(report.resolution)) + " references " +
        std::to_string(report.references) + " excluded " + std::to_string(report.excluded) +
        (report.cut_short ? " cut short" : "") + (report.read_as ? " stamped" : "");
    for (const linkaudit::Finding& f : report.findings)
        text += describe(f);
    text += describe(report.graphics);
    for (const linkaudit::ResolvedReference& r : report.resolved) {
        text.append(" resolved ").append(std::to_string(r.line)).append(" ");
        text.append(r.id.code).append(" cites");
        for (uint32_t position : r.cited)
            text.append(" ").append(std::to_string(position));
    }
    return text + " graph \"" + report.graph_lines + "\"";
}

inline std::string describe(const std::vector<linkaudit::TreeEntry>& entries) {
    std::string text = " [";
    for (const linkaudit::TreeEntry& entry : entries) {
        text += " entry \"" + entry.title + "\"";
        for (const linkaudit::TreeReference& ref : entry.references)
            text += " ref " + std::to_string(static_cast<int>(ref.kind)) + " " + ref.code + " \"" +
                    ref.title + "\" " + std::to_string(ref.line) + " " +
                    std::to_string(static_cast<int>(ref.state)) + std::to_string(ref.stale_title) +
                    std::to_string(ref.stale_date);
        text += describe(entry.entries);
    }
    return text + " ]";
}

inline std::string describe(const std::optional<linkaudit::PublicationTree>& tree) {
    if (!tree)
        return "no tree";
    return tree->path + " \"" + tree->title + "\"" + describe(tree->entries);
}

// The publication tree the html report draws of the target `path`, from its stream and from
// its tree.
inline void tree_differences(const linkaudit::Checker& checker, const std::string& path,
                             const std::string& setting, std::vector<std::string>& found) {
    Reader& reader = Reader::get();
    ReadDocument read =
        reader.worker.read(path, {.parser = linkaudit::CHECKER_READ_OPTIONS, .true_lines = true});
    reader.worker.take_messages();
    std::optional<linkaudit::PublicationTree> from_tree;
    if (linkaudit::is_publication_module(read.doc.get()))
        from_tree = linkaudit::publication_tree(read.doc.get(), read.lines, path,
                                                checker.registry(), checker.settings());
    linkaudit::StreamedTree from_stream = linkaudit::stream_publication_tree(
        path, checker.registry(), checker.settings(), nullptr,
        [&](StreamReading& reading, ElementLines* lines) {
            return reader.worker.stream(path, {.parser = linkaudit::CHECKER_READ_OPTIONS}, reading,
                                        lines);
        });
    reader.worker.take_messages();
    if (!from_stream.use_tree)
        compare(found, setting + " tree", describe(from_tree), describe(from_stream.tree));
}

// The same for the target `path`: what read_target reports of it from its stream and from
// its tree.
inline void target_differences(const linkaudit::Checker& checker, const std::string& path,
                               const std::string& setting, std::vector<std::string>& found) {
    Reader& reader = Reader::get();
    linkaudit::TargetReport from_tree = checker.read_target_tree(reader.worker, path);
    reader.worker.take_messages();
    std::optional<linkaudit::TargetReport> from_stream = checker.stream_target(
        path, [&](StreamReading& reading, ElementLines* lines, StreamedFile* file) {
            return reader.worker.stream(path, {.parser = linkaudit::CHECKER_READ_OPTIONS}, reading,
                                        lines, file);
        });
    reader.worker.take_messages();
    // What the stream cannot read is left to the tree reading; what it reads must be read alike.
    if (from_stream)
        compare(found, setting + " report", describe(from_tree), describe(*from_stream));
}

// Checkers under the settings that change what a read-only run takes from a source: -c, -e,
// --check with comments, every kind that --check adds (with -c, and the files of graphics that
// --closure lists), fingerprints, the queries; graphics are looked up beside the checked file.
// One set per thread, as the checked file is.
struct Checkers {
    std::vector<std::unique_ptr<linkaudit::Checker>> checkers;

    Checkers() {
        using namespace linkaudit;
        for (int bits = 0; bits < 6; ++bits) {
            CheckerSettings s;
            s.content_only = (bits & 1) != 0;
            s.check_external_pubs = (bits & 2) != 0;
            if (bits == 4) {
                s.checks |= CHECK_COMMENTS;
            } else if (bits == 5) {
                s.report.format = Format::SARIF;
                s.query = Query::GRAPH;
            }
            add(std::move(s));
        }
        CheckerSettings orphans;
        orphans.query = Query::ORPHANS;
        add(std::move(orphans));
        for (bool external : {false, true}) { // the html report's views, and its trees
            CheckerSettings html;
            html.report.format = Format::HTML;
            html.check_external_pubs = external;
            add(std::move(html));
        }
        for (int bits = 0; bits < 3; ++bits) {
            CheckerSettings kinds;
            kinds.checks = CHECK_ALL;
            kinds.content_only = bits == 1;
            if (bits == 2)
                kinds.query = Query::CLOSURE;
            add(std::move(kinds));
        }
        CheckerSettings fragments; // the ids alone, with no other added kind
        fragments.checks = CHECK_FRAGMENTS;
        add(std::move(fragments));
        CheckerSettings recode; // -m: a source's copies, without their forms
        recode.update_refs = true;
        recode.recode_object = "DMC-MOVED.XML";
        add(std::move(recode));
        // Update runs: a source's copies and forms, and with --keep-format a target's record;
        // and the kinds an update records.
        for (int bits = 0; bits < 3; ++bits) {
            CheckerSettings update;
            update.update_refs = true;
            update.keep_format = bits == 1;
            if (bits == 2)
                update.checks = CHECK_ALL;
            add(std::move(update));
        }
    }

  private:
    void add(linkaudit::CheckerSettings settings) {
        checkers.push_back(std::make_unique<linkaudit::Checker>(std::move(settings)));
        checkers.back()->prepare_graphics(CheckedFile::get().path);
    }
};

inline void checker_differences(std::string_view bytes, Outcome& outcome) {
    thread_local const Checkers all;
    std::vector<std::string>& found = outcome.differences;
    Reader& reader = Reader::get();
    const std::string& path = CheckedFile::holding(bytes);
    for (bool record : {true, false}) {
        // A target's references are recorded with true lines; one tree serves every setting
        // that reads the file so (its bytes kept or not), each streams anew.
        Reading trees[2];
        ReadDocument reads[2];
        for (Keep keep : {Keep::NOTHING, Keep::BYTES}) {
            Reading& tree = trees[keep == Keep::BYTES];
            ReadDocument& read = reads[keep == Keep::BYTES];
            read = reader.worker.read(
                path,
                {.parser = linkaudit::CHECKER_READ_OPTIONS, .true_lines = record, .keep = keep});
            tree.messages = reader.worker.take_messages();
            if (!read.doc)
                tree.failure = read.outcome.reason();
        }
        for (size_t i = 0; i < all.checkers.size(); ++i) {
            const linkaudit::Checker& checker = *all.checkers[i];
            // A -m run records no references (each target is read to be changed).
            if (record && checker.settings().recode_object)
                continue;
            const std::string setting =
                "checker " + std::to_string(i) + (record ? " target" : " source");
            const Keep keep = checker.source_keep(record);
            const Reading& tree = trees[keep == Keep::BYTES];
            const ReadDocument& read = reads[keep == Keep::BYTES];
            Reading stream;
            linkaudit::SourceRecord from_tree;
            if (read.doc)
                from_tree = checker.document_record(read.doc.get(), read.lines, path, record,
                                                    record, read.bytes);
            // Not the reading's: the serializer's, comparing an update's write with the bytes.
            reader.worker.take_messages();
            std::optional<linkaudit::SourceRecord> from_stream = checker.stream_source(
                path, record, record,
                [&](StreamReading& reading, ElementLines* lines, StreamedFile* file) {
                    return reader.worker.stream(
                        path, {.parser = linkaudit::CHECKER_READ_OPTIONS, .keep = keep}, reading,
                        lines, file);
                });
            stream.messages = reader.worker.take_messages();
            if (!from_stream) {
                // An update's walk of the form leaves to the tree what it cannot tell (a
                // document that declares no encoding, say).
                if (record && checker.settings().update_refs && !checker.settings().keep_format)
                    outcome.form_left_to_tree = true;
                else
                    outcome.left_to_tree = true;
                continue;
            }
            // A target the source phase did not record is read again, and streamed too in a
            // run that writes nothing.
            if (record && !checker.settings().update_refs)
                target_differences(checker, path, setting, found);
            if (record && checker.settings().report.format == Format::HTML)
                tree_differences(checker, path, setting, found);
            if (!from_stream->readable)
                stream.failure = from_stream->read_failure;
            compare(found, setting, tree, stream);
            const bool updates = checker.settings().update_refs;
            compare(found, setting + " record", describe(from_tree, updates),
                    describe(*from_stream, updates));
        }
    }
}

// What the recoding of -m takes from its object: the first module address with its entity
// references expanded (what a target gets), or the entity that cannot be.
inline std::string describe_recode_object(xmlDoc* doc) {
    static const XPathExpr expr(MODULE_ADDRESSES_LOOKUP);
    xmlNode* address = doc != nullptr ? first_xpath_node(doc, nullptr, expr) : nullptr;
    if (address == nullptr)
        return "no address";
    XmlNode copy(xmlCopyNode(address, 1));
    std::optional<std::string> unexpanded = linkaudit::expand_entity_references(copy.get(), doc);
    return node_text(copy.get()) + " unexpanded " + unexpanded.value_or("-");
}

// The -m object read as a tree and as a stream, with libxml2's messages (which -m shows).
inline void recode_differences(std::string_view bytes, Outcome& outcome) {
    Reader& reader = Reader::get();
    const std::string& path = CheckedFile::holding(bytes);
    Reading tree;
    ReadDocument read = reader.worker.read(path, {.parser = linkaudit::RECODE_READ_OPTIONS});
    tree.messages = reader.worker.take_messages();
    if (!read.doc)
        tree.failure = "unreadable";
    Reading stream;
    std::optional<XmlDoc> streamed = linkaudit::Checker::stream_recode_object(
        [&](StreamReading& reading, ElementLines* lines, StreamedFile* file) {
            return reader.worker.stream(path, {.parser = linkaudit::RECODE_READ_OPTIONS}, reading,
                                        lines, file);
        });
    stream.messages = reader.worker.take_messages();
    if (!streamed) {
        outcome.left_to_tree = true;
        return;
    }
    if (!*streamed)
        stream.failure = "unreadable";
    compare(outcome.differences, "-m object", tree, stream);
    compare(outcome.differences, "-m object address", describe_recode_object(read.doc.get()),
            describe_recode_object(streamed->get()));
}

} // namespace detail

// Every difference between the checker's streaming and tree readings of the source `bytes`
// (what it registers and records of it, and what -m takes from it as its object).
inline Outcome check_checker(std::string_view bytes) {
    Outcome outcome;
    detail::checker_differences(bytes, outcome);
    detail::recode_differences(bytes, outcome);
    return outcome;
}

// The same for the document `bytes` as an update run writes it whole (when it can be read
// and written, and those are other bytes): what a run that updates again reads.
inline Outcome check_checker_as_written(std::string_view bytes) {
    Outcome outcome;
    ReadDocument read =
        parse_xml(std::string(bytes), DOCUMENT_NAME,
                  {.parser = linkaudit::CHECKER_READ_OPTIONS | WORKER_READ_OPTIONS});
    detail::Reader::get().worker.take_messages();
    std::string written;
    if (read.doc && serialize_document(read.doc.get(), written) && written != bytes)
        detail::checker_differences(written, outcome);
    return outcome;
}

// Every difference between the reference lister's streaming and tree readings of `bytes`.
inline Outcome check_citations(std::string_view bytes) {
    Outcome outcome;
    detail::citations_differences(bytes, outcome);
    return outcome;
}

// Every difference between the object lister's streaming and tree readings of `bytes` (its
// rows of each kind and its official-issue verdicts).
inline Outcome check_inventory(std::string_view bytes) {
    Outcome outcome;
    detail::inventory_differences(bytes, outcome);
    return outcome;
}

} // namespace pellux::stream_check
