// The reference lister's per-object work: every reference of an object, its code, and the
// file of the working directory that the code names, returned as data.
#pragma once

#include "citations/file_index.hpp"
#include "core/run/report_options.hpp"
#include "core/run/worker.hpp"
#include "core/xml/stream_reader.hpp"
#include "core/xml/xml_handles.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pellux::citations {

struct CitationSettings {
    bool codes_only = false;   // -a: print codes, look for no file
    bool content_only = false; // -c: element references inside the content section only
    bool show_source = false;  // -f: prefix every line with the object's name
    bool list_input = false;   // -l: operands are lists of object names
    bool omit_issue = false;   // -N: codes without issue part
    bool quiet = false;        // -q: no error line for an unmatched reference
    unsigned jobs = 1;         // -j: workers
    // --search (the folder alone) and --search-recursive (with its sub-folders), in the order
    // given: where files are looked for after the working directory.
    std::vector<std::pair<std::string, bool>> search;
    ReportOptions report; // --format (text or json), --strict
};

// A code that an object cites: the code built from a reference and, unless codes only were
// asked for, the directory entry it names (nullopt when none does).
struct Citation {
    std::string code;
    std::optional<std::string> file;
};

// What listing one object found, in document order. Each distinct code is kept (and looked
// up) once, and each reference is its code's place: a publication module of 300,000
// references to a few thousand modules kept a code and a file name per reference, most of
// what its listing took (80 MB).
struct ObjectCitations {
    std::string source;           // the object's name as given
    std::string parser_messages;  // libxml2's messages while reading it
    std::vector<Citation> cited;  // the distinct codes, in the order first cited
    std::vector<uint32_t> places; // per reference: its code's place in `cited`
    bool readable = false;        // whether the object could be read and parsed
    std::string read_failure;     // why not (ReadDocument::outcome), when it could not

    // The references (none for an unreadable object).
    size_t size() const { return places.size(); }
    const Citation& operator[](size_t i) const { return cited[places[i]]; }
};

class ReferenceLister {
  public:
    // Looks files up in `directory` (the tool passes "."), then in the settings' search
    // folders, which it reads here, whole, when lookups will be needed: listing changes
    // nothing of the lister, so any number of workers may list with one lister at once.
    ReferenceLister(const CitationSettings& settings, const std::string& directory);

    // Reads the object `source` ("-" is standard input) through `worker` with the lister's
    // read options and lists its references. An unreadable object lists nothing (the
    // result carries libxml2's reasons).
    ObjectCitations list_references(Worker& worker, const std::string& source) const;

    // Lists the references of an already parsed object (may be null: nothing is listed).
    ObjectCitations list_document(xmlDoc* doc, const std::string& source) const;

    // Lists the references of the object `source` as `read` streams it to the reading it is
    // given (no tree is built but each reference's own elements); what list_document lists
    // for the object's tree. Nullopt when the read leaves the object to the tree reading
    // (StreamOutcome::USE_TREE); an object the read fails on is unreadable, with the read's
    // reason. The parser messages are the caller's.
    std::optional<ObjectCitations>
    list_stream(const std::string& source,
                const std::function<Expected<StreamOutcome>(StreamReading&)>& read) const;

  private:
    friend class CitationStream;
    friend class CitationList;
    // The code of the reference `node`; nullopt for a node that is no reference.
    std::optional<std::string> code_of(xmlNode* node) const;
    // The citation of `code`, with its file looked up unless codes only are asked for.
    Citation cited(std::string code) const;

    const CitationSettings& settings_;
    const SearchPath directory_;
};

// Prints one object's result as the tool's text: its parser messages, then a line per
// matched reference (or code, with -a) on standard output and, unless -q, an "Unmatched
// reference" message per unmatched one on standard error.
void print_citations(const ObjectCitations& result, const CitationSettings& settings);

} // namespace pellux::citations
