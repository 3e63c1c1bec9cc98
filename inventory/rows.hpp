// The row printers of the object listing: one tab-separated row per object, with the cells
// that `columns` selects, found by walking the object's tree child by child.
#pragma once

#include "core/csdb/codes.hpp"
#include "core/run/worker.hpp"
#include "core/xml/stream_reader.hpp"
#include "core/xml/xml_handles.hpp"
#include "inventory/discovery.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellux::inventory {

// The identity of a data module, read from its dmIdent once before its row is printed.
// Absent values stay nullopt and print as "(null)". The nodes belong to the document.
struct DmIdentRecord {
    bool has_extension = false;
    std::optional<std::string> extension_producer;
    std::optional<std::string> extension_code;
    std::array<std::optional<std::string>, std::size(DM_CODE_FIELDS)>
        code; // in DM_CODE_FIELDS order
    std::optional<std::string> learn_code;
    std::optional<std::string> learn_event_code;
    std::optional<std::string> issue_number;
    std::optional<std::string> in_work;
    std::optional<std::string> language;
    std::optional<std::string> country;
    xmlNode* ident_and_status = nullptr; // identAndStatusSection
    xmlNode* address = nullptr;          // dmAddress
};

// A required element that an object lacks: the element that should hold it, and its name.
struct MissingElement {
    std::string parent;
    std::string child;
};

// One object's row as data: the row, or the first required element found missing (or
// neither, for an object that could not be parsed), and libxml2's messages while reading it.
struct ObjectRow {
    std::string path;               // the object's path as found
    std::optional<std::string> row; // the cells, each ended by CELL_END (json_rows.hpp)
    std::optional<MissingElement> missing;
    std::string parser_messages;
    // Why the object could not be read or parsed (ReadDocument::outcome), when it could not.
    std::optional<std::string> read_failure;
};

// Fills `record` from the data module `doc` (identAndStatusSection, dmAddress, dmIdent,
// dmCode, language, issueInfo). Returns false with the first of them that is missing in
// `missing`; the record is then incomplete.
bool read_dm_ident(DmIdentRecord& record, xmlDoc* doc, std::optional<MissingElement>& missing);

// Each makes the row of one already parsed object (data module, publication module,
// comment, ICN metadata file), `path` being the text of its file-name cell; object_row
// picks by kind. The row is absent when a required element is missing (named in the
// result). The document stays the caller's and is only read.
ObjectRow dm_row(xmlDoc* doc, const std::string& path, unsigned columns,
                 bool replace_control_chars);
ObjectRow pm_row(xmlDoc* doc, const std::string& path, unsigned columns,
                 bool replace_control_chars);
ObjectRow comment_row(xmlDoc* doc, const std::string& path, unsigned columns);
ObjectRow imf_row(xmlDoc* doc, const std::string& path, unsigned columns);
ObjectRow object_row(ObjectKind kind, xmlDoc* doc, const std::string& path, unsigned columns,
                     bool replace_control_chars);

// The row of the object `path` of `kind` as `read` streams it to the reading it is given,
// building only the root element (no text) and its identification and status section: what
// object_row gives for the object's tree, no row (and the reason) for an object that cannot
// be read. Nullopt
// when the read leaves the object to the tree reading (StreamOutcome::USE_TREE). The parser
// messages are the caller's.
std::optional<ObjectRow>
stream_object_row(ObjectKind kind, const std::string& path, unsigned columns,
                  bool replace_control_chars,
                  const std::function<Expected<StreamOutcome>(StreamReading&)>& read);

// The row of the object `path` read through `worker` (streamed, or as a tree where the stream
// leaves it to the tree reading), with its parser messages and, when it could not be read or
// parsed, the reason (ObjectRow::read_failure).
ObjectRow read_object_row(Worker& worker, ObjectKind kind, const std::string& path,
                          unsigned columns, bool replace_control_chars);

// libxml2's messages and the missing-element message of a row, on standard error (the part
// of print_row that every format shares).
void print_row_messages(const ObjectRow& result);

// The text renderer of a row: libxml2's messages and the missing-element message
// ("Element <parent> missing child element <child> (<path>).") on standard error, the row
// on standard output.
void print_row(const ObjectRow& result);

} // namespace pellux::inventory
