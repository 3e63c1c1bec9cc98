// The reference lister's per-object work: every reference of an object, its code, and the
// file of the working directory that the code names.
#pragma once

#include "citations/file_index.hpp"
#include "core/xml_handles.hpp"

#include <string>

namespace pellux::citations {

struct CitationSettings {
    bool codes_only = false;   // -a: print codes, look for no file
    bool content_only = false; // -c: element references inside the content section only
    bool show_source = false;  // -f: prefix every line with the object's name
    bool list_input = false;   // -l: operands are lists of object names
    bool omit_issue = false;   // -N: codes without issue part
    bool quiet = false;        // -q: no error line for an unmatched reference
};

class ReferenceLister {
  public:
    // Looks files up in `directory` (the tool passes "."), read once on the first lookup.
    ReferenceLister(const CitationSettings& settings, std::string directory);

    // Reads the object `source` ("-" is standard input) with the lister's read options and
    // lists its references. An unreadable object lists nothing (libxml2 reports why).
    void list_references(const std::string& source);

    // Lists the references of an already parsed object (may be null: nothing is listed).
    void list_document(xmlDoc* doc, const std::string& source);

  private:
    void report_reference(xmlNode* node, const std::string& source);
    void print_line(const std::string& source, const std::string& text);
    void report_unmatched(const std::string& source, const std::string& code);

    const CitationSettings& settings_;
    DirectoryIndex directory_;
    std::string code_;
};

} // namespace pellux::citations
