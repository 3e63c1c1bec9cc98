// The row printers of the object listing: one tab-separated row per object, with the cells
// that `columns` selects, found by walking the object's tree child by child.
#pragma once

#include "core/codes.hpp"
#include "core/xml_handles.hpp"

#include <array>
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

// Fills `record` from the data module `doc` (identAndStatusSection, dmAddress, dmIdent,
// dmCode, language, issueInfo). Returns false after printing the missing-element message
// with `path` for the first of them that is missing; the record is then incomplete.
bool read_dm_ident(DmIdentRecord& record, xmlDoc* doc, const std::string& path);

// Each prints the row of one already parsed object (data module, publication module,
// comment, ICN metadata file) on standard output, `path` being the text of its file-name
// cell. Returns false, printing nothing on standard output, when a required element is
// missing: the message naming it goes to standard error. The document stays the caller's.
bool print_dm_row(xmlDoc* doc, const std::string& path, unsigned columns,
                  bool replace_control_chars);
bool print_pm_row(xmlDoc* doc, const std::string& path, unsigned columns,
                  bool replace_control_chars);
bool print_comment_row(xmlDoc* doc, const std::string& path, unsigned columns);
bool print_imf_row(xmlDoc* doc, const std::string& path, unsigned columns);

// Each reads every path of the list (libxml2's default options) and prints its row. A file
// that cannot be parsed gets no row (libxml2 reports it); no failure stops the list.
void print_dm_rows(const std::vector<std::string>& paths, unsigned columns,
                   bool replace_control_chars);
void print_pm_rows(const std::vector<std::string>& paths, unsigned columns,
                   bool replace_control_chars);
void print_comment_rows(const std::vector<std::string>& paths, unsigned columns);
void print_imf_rows(const std::vector<std::string>& paths, unsigned columns);

} // namespace pellux::inventory
