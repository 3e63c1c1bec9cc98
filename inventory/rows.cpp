/*
 * Reads one CSDB object, builds its listing row as a string of cells each ended by CELL_END, and
 * prints it in the text format. read_object_row first streams the file through RowStream, which
 * keeps just the nodes a row needs, and falls back to a whole document when streaming gives no
 * result. Both ways end in object_row, which picks the kind's row function: data modules have
 * their own, the other kinds share module_row and describe themselves by a ModuleLayout. The
 * ObjectRow carries the row, or the first missing required element, or the reason the read failed,
 * together with the parser's messages.
 */
#include "inventory/rows.hpp"

#include "core/csdb/codes.hpp"
#include "core/run/frame.hpp"
#include "core/run/output.hpp"
#include "core/xml/xpath.hpp"
#include "inventory/columns.hpp"
#include "inventory/inventory.hpp"
#include "inventory/json_rows.hpp"

#include <cstdio>
#include <initializer_list>

namespace pellux::inventory {
namespace {

using Text = std::optional<std::string>;

// An absent value is written as NULL_TEXT, so it stays visible inside a joined cell; a value that
// is present but empty adds nothing.
void append_value(std::string& row, const Text& value) {
    if (value)
        row += *value;
    else
        row += NULL_TEXT;
}

// Values joined by '-' as one cell.
void append_cell(std::string& row, std::initializer_list<const Text*> values) {
    // The '-' goes between values whether or not they are present: "en" with an absent country
    // gives "en-(null)".
    bool first = true;
    for (const Text* value : values) {
        if (!first)
            row += '-';
        append_value(row, *value);
        first = false;
    }
    row += CELL_END;
}

void append_cell(std::string& row, const Text& value) {
    // The braces select the list overload above; a plain `value` would make this function call
    // itself.
    append_cell(row, {&value});
}

// Titles keep their layout on one row: tabs and line feeds become spaces.
Text title_text(const xmlNode* node, bool replace_control_chars) {
    // Characters are replaced one for one and runs are not collapsed: "a", line feed, tab, "b"
    // becomes "a", two spaces, "b". Without the flag they stay in the cell, which is possible
    // because CELL_END and not the tab marks its end.
    Text text = node_content(node);
    if (text && replace_control_chars) {
        for (char& c : *text) {
            if (c == '\t' || c == '\n')
                c = ' ';
        }
    }
    return text;
}

// The text of an optional element (a title, an enterpriseName), or an empty cell when there
// is none.
void append_optional_cell(std::string& row, const xmlNode* node) {
    // A null node leaves the cell empty, where an absent attribute would give NULL_TEXT. The end
    // mark is written either way, or the later cells would move one column to the left.
    if (node != nullptr)
        append_value(row, node_content(node));
    row += CELL_END;
}

// Searches forward only, so an infoName standing before techName is not found. `node` itself must
// not be null.
xmlNode* next_sibling_named(const xmlNode* node, const char* name) {
    for (xmlNode* sibling = node->next; sibling != nullptr; sibling = sibling->next) {
        if (xmlStrcmp(sibling->name, to_xml(name)) == 0)
            return sibling;
    }
    return nullptr;
}

// The single title cell of the kinds other than data modules: present with SHOW_TITLE, or
// with both name columns (as -t sets them).
bool wants_single_title(unsigned columns) {
    // Just one of the two name columns gives these kinds no title cell at all.
    return (columns & SHOW_TITLE) || ((columns & SHOW_TECH_NAME) && (columns & SHOW_INFO_NAME));
}

// Null both for an absent document and for one without a root element, so callers have a single
// case to deal with.
xmlNode* root_of(xmlDoc* doc) {
    return doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
}

// One required element of a kind's lookup table: the index in `nodes` it is stored at, the
// index of the element it is a child of, and its name.
struct RequiredChild {
    size_t node;
    size_t parent;
    const char* name;
};

// Looks up each child in table order and stores it at its index in `nodes` (which starts
// with the parents the table refers to; a parent must come before its children). The first
// one missing is noted in `missing`, with its parent, and ends the lookup with false.
bool find_required(std::vector<xmlNode*>& nodes, const std::vector<RequiredChild>& table,
                   std::optional<MissingElement>& missing) {
    for (const RequiredChild& step : table) {
        // at() throws for an index past the end of `nodes`; an index within a gap left by the
        // resize below gives a null parent instead.
        xmlNode* parent = nodes.at(step.parent);
        xmlNode* child = find_child(parent, step.name);
        if (child == nullptr) {
            missing = MissingElement{node_name(parent), step.name};
            return false;
        }
        // Grows the vector just far enough for this index, with null in any slot skipped. dm_row
        // starts with two nodes, so storing ITEMS at index 2 raises the size from 2 to 3.
        if (nodes.size() <= step.node)
            nodes.resize(step.node + 1);
        nodes[step.node] = child;
    }
    return true;
}

// The values of `attributes` of `node` joined by '-' as one cell.
void append_attribute_cell(std::string& row, const xmlNode* node,
                           std::initializer_list<const char*> attributes) {
    // Joins like append_cell, but fetches the values itself: a date with year 2020, month 05 and
    // no day becomes "2020-05-(null)".
    bool first = true;
    for (const char* attribute : attributes) {
        if (!first)
            row += '-';
        append_value(row, get_prop(node, attribute));
        first = false;
    }
    row += CELL_END;
}

// The code fields of `node`, each after its separator, as one cell.
void append_code_cell(std::string& row, const xmlNode* node, std::span<const CodeField> fields) {
    // The separator stands in front of its value, so the first field's separator opens the cell.
    // An absent attribute still gets its separator, then NULL_TEXT.
    for (const CodeField& field : fields) {
        row += field.separator;
        append_value(row, get_prop(node, field.attribute));
    }
    row += CELL_END;
}

void append_date_cell(std::string& row, const xmlNode* issue_date) {
    append_attribute_cell(row, issue_date, {"year", "month", "day"});
}

} // namespace

// Works in two lookups with the optional extension between them, so a missing dmAddress is
// reported ahead of a missing dmCode. When it returns false the record may be partly filled: with
// dmCode missing, the section, the address and any extension are already set. The nodes stored in
// the record belong to `doc` and must not be used after it is freed.
bool read_dm_ident(DmIdentRecord& record, xmlDoc* doc, std::optional<MissingElement>& missing) {
    // Indexes into `nodes`. ROOT has to be 0, because the vector starts with the root element.
    enum { ROOT, SECTION, ADDRESS, IDENT, CODE, LANGUAGE, ISSUE };
    std::vector<xmlNode*> nodes{root_of(doc)};
    static const std::vector<RequiredChild> address_lookups{
        {.node = SECTION, .parent = ROOT, .name = "identAndStatusSection"},
        {.node = ADDRESS, .parent = SECTION, .name = "dmAddress"},
        {.node = IDENT, .parent = ADDRESS, .name = "dmIdent"},
    };
    if (!find_required(nodes, address_lookups, missing))
        return false;
    record.ident_and_status = nodes[SECTION];
    record.address = nodes[ADDRESS];
    // Without an identExtension these three fields keep the values the caller's record came with,
    // and nothing is reported as missing.
    if (xmlNode* extension = find_child(nodes[IDENT], "identExtension")) {
        record.has_extension = true;
        record.extension_producer = get_prop(extension, "extensionProducer");
        record.extension_code = get_prop(extension, "extensionCode");
    }
    static const std::vector<RequiredChild> ident_lookups{
        {.node = CODE, .parent = IDENT, .name = "dmCode"},
        {.node = LANGUAGE, .parent = IDENT, .name = "language"},
        {.node = ISSUE, .parent = IDENT, .name = "issueInfo"},
    };
    if (!find_required(nodes, ident_lookups, missing))
        return false;
    // `code` and DM_CODE_FIELDS run in parallel: entry i of the record holds the attribute of
    // field i, and dm_row relies on the same pairing to find each separator.
    for (size_t i = 0; i < record.code.size(); ++i)
        record.code[i] = get_prop(nodes[CODE], DM_CODE_FIELDS[i].attribute);
    // These two stay outside the parallel arrays because dm_row prints them under a condition of
    // their own.
    record.learn_code = get_prop(nodes[CODE], "learnCode");
    record.learn_event_code = get_prop(nodes[CODE], "learnEventCode");
    record.language = get_prop(nodes[LANGUAGE], "languageIsoCode");
    record.country = get_prop(nodes[LANGUAGE], "countryIsoCode");
    record.issue_number = get_prop(nodes[ISSUE], "issueNumber");
    record.in_work = get_prop(nodes[ISSUE], "inWork");
    return true;
}

// Returns without a row, but with `missing` set, as soon as a required element is not found. The
// order of the cells below is part of the format: row_json pairs cells with column names by
// position, so a cell moved, added or left out puts later values under the wrong names.
ObjectRow dm_row(xmlDoc* doc, const std::string& path, unsigned columns,
                 bool replace_control_chars) {
    ObjectRow result;
    result.path = path;
    DmIdentRecord record;
    if (!read_dm_ident(record, doc, result.missing))
        return result;
    // A new numbering, separate from the one in read_dm_ident: SECTION and ADDRESS are 0 and 1
    // here, not 1 and 2, and must match the order of the two nodes that `nodes` starts with.
    enum { SECTION, ADDRESS, ITEMS, TITLE, TECH_NAME, STATUS };
    std::vector<xmlNode*> nodes{record.ident_and_status, record.address};
    static const std::vector<RequiredChild> status_lookups{
        {.node = ITEMS, .parent = ADDRESS, .name = "dmAddressItems"},
        {.node = TITLE, .parent = ITEMS, .name = "dmTitle"},
        {.node = TECH_NAME, .parent = TITLE, .name = "techName"},
        {.node = STATUS, .parent = SECTION, .name = "dmStatus"},
    };
    // The lookups do not depend on the columns: a data module without techName or dmStatus gets no
    // row even when the file name alone was asked for.
    if (!find_required(nodes, status_lookups, result.missing))
        return result;
    // Optional, so it is looked up outside the table; the title cells below have to handle null.
    xmlNode* info_name = next_sibling_named(nodes[TECH_NAME], "infoName");

    std::string row;
    if (columns & SHOW_FILENAME)
        append_cell(row, Text(path));
    if (columns & SHOW_CODE) {
        // The extension goes in front of the code and brings its own trailing '-': producer "ABC"
        // and code "01" give "ABC-01-" ahead of the first code field.
        if (record.has_extension) {
            append_value(row, record.extension_producer);
            row += '-';
            append_value(row, record.extension_code);
            row += '-';
        }
        for (size_t i = 0; i < record.code.size(); ++i) {
            row += DM_CODE_FIELDS[i].separator;
            append_value(row, record.code[i]);
        }
        // Written only when both are present, with nothing between them: "H10" and "A" add
        // "-H10A".
        if (record.learn_code && record.learn_event_code)
            row += "-" + *record.learn_code + *record.learn_event_code;
        row += CELL_END;
    }
    if (columns & SHOW_LANG)
        append_cell(row, {&record.language, &record.country});
    if (columns & SHOW_ISSUE)
        append_cell(row, {&record.issue_number, &record.in_work});
    // issueDate is not in the required table here, so its absence is not noted in `missing`, as it
    // is for the other kinds.
    if (columns & SHOW_DATE)
        append_date_cell(row, find_child(nodes[ITEMS], "issueDate"));
    if (columns & (SHOW_TITLE | SHOW_TECH_NAME | SHOW_INFO_NAME)) {
        Text tech = title_text(nodes[TECH_NAME], replace_control_chars);
        Text info = title_text(info_name, replace_control_chars);
        // SHOW_TITLE takes precedence over the separate name columns and joins both names in one
        // cell, such as "Pump - Removal", or just "Pump" without an infoName. Otherwise each
        // requested name has its own cell.
        if (columns & SHOW_TITLE) {
            append_value(row, tech);
            if (info_name != nullptr) {
                row += " - ";
                append_value(row, info);
            }
            row += CELL_END;
        } else {
            if (columns & SHOW_TECH_NAME)
                append_cell(row, tech);
            if (columns & SHOW_INFO_NAME) {
                if (info_name != nullptr) {
                    append_cell(row, info);
                } else {
                    // In its own column an absent infoName is a single space, not an empty cell.
                    row += ' ';
                    row += CELL_END;
                }
            }
        }
    }
    if (columns & SHOW_RPC)
        append_optional_cell(row, find_child(find_child(nodes[STATUS], "responsiblePartnerCompany"),
                                             "enterpriseName"));
    if (columns & SHOW_ORIG)
        append_optional_cell(row,
                             find_child(find_child(nodes[STATUS], "originator"), "enterpriseName"));
    if (columns & SHOW_APPLIC) {
        // Without applic or displayText the cell stays empty, keeping the row in step with
        // the header; a displayText without simplePara prints "(null)" like any absent value.
        xmlNode* display = find_child(find_child(nodes[STATUS], "applic"), "displayText");
        if (display != nullptr)
            append_value(row, node_content(find_child(display, "simplePara")));
        row += CELL_END;
    }
    // Set last, so a row that is present has all its cells.
    result.row = std::move(row);
    return result;
}

namespace {

// Marks a cell that a kind does not have: it is printed empty.
constexpr size_t NO_NODE = static_cast<size_t>(-1);

// Where the cells of a publication module, comment or ICN metadata file come from: the
// kind's required lookups, and the indexes (into the nodes those find, the root being 0)
// of the elements whose attributes fill each cell.
struct ModuleLayout {
    std::vector<RequiredChild> lookups;
    size_t code;
    // A view, not a copy: the field table must live as long as the layout, which the functions
    // below keep in static storage.
    std::span<const CodeField> code_fields;
    size_t language = NO_NODE; // NO_NODE: an empty cell
    size_t issue = NO_NODE;    // NO_NODE: an empty cell
    // Like `code`, this has no NO_NODE default and module_row uses it unchecked. A layout that
    // left it out would get 0, the index of the root.
    size_t issue_date;
    size_t title = NO_NODE;               // the required title element; NO_NODE when it is...
    size_t title_parent = NO_NODE;        // ...the optional child `optional_title` of this
    const char* optional_title = nullptr; // node, an empty cell when it is absent
};

// Writes the cells in the same order as dm_row. It has none for SHOW_RPC, SHOW_ORIG or
// SHOW_APPLIC, so the names that row_names gives for these kinds must leave those columns out too.
ObjectRow module_row(xmlDoc* doc, const std::string& path, unsigned columns,
                     const ModuleLayout& layout, bool replace_control_chars) {
    ObjectRow result;
    result.path = path;
    std::vector<xmlNode*> nodes{root_of(doc)};
    // A missing element from the layout's table ends the row here, so the indexes used below refer
    // to nodes that were found.
    if (!find_required(nodes, layout.lookups, result.missing))
        return result;
    std::string row;
    if (columns & SHOW_FILENAME)
        append_cell(row, Text(path));
    if (columns & SHOW_CODE)
        append_code_cell(row, nodes[layout.code], layout.code_fields);
    if (columns & SHOW_LANG) {
        // ICN metadata has no language element; the bare end mark holds the column's place so that
        // the issue cell does not slip into it.
        if (layout.language == NO_NODE)
            row += CELL_END;
        else
            append_attribute_cell(row, nodes[layout.language],
                                  {"languageIsoCode", "countryIsoCode"});
    }
    if (columns & SHOW_ISSUE) {
        if (layout.issue == NO_NODE)
            row += CELL_END;
        else
            append_attribute_cell(row, nodes[layout.issue], {"issueNumber", "inWork"});
    }
    if (columns & SHOW_DATE)
        append_date_cell(row, nodes[layout.issue_date]);
    if (wants_single_title(columns)) {
        // A layout without `title` must set both title_parent and optional_title, since NO_NODE
        // would index far outside `nodes`. The control character flag acts on the required title
        // only.
        if (layout.title != NO_NODE)
            append_cell(row, title_text(nodes[layout.title], replace_control_chars));
        else
            append_optional_cell(row,
                                 find_child(nodes[layout.title_parent], layout.optional_title));
    }
    result.row = std::move(row);
    return result;
}

} // namespace

ObjectRow pm_row(xmlDoc* doc, const std::string& path, unsigned columns,
                 bool replace_control_chars) {
    // ROOT must stay 0, as module_row stores the root first; the other values can be in any order
    // as long as the table uses them.
    enum { ROOT, SECTION, ADDRESS, IDENT, ITEMS, TITLE, CODE, LANGUAGE, ISSUE, ISSUE_DATE };
    // Built once, on the first call, and constant afterwards, so the workers can share it. Table
    // order decides which element is reported: a file lacking both pmTitle and issueInfo names
    // pmTitle.
    static const ModuleLayout layout{
        .lookups = {{.node = SECTION, .parent = ROOT, .name = "identAndStatusSection"},
                    {.node = ADDRESS, .parent = SECTION, .name = "pmAddress"},
                    {.node = IDENT, .parent = ADDRESS, .name = "pmIdent"},
                    {.node = ITEMS, .parent = ADDRESS, .name = "pmAddressItems"},
                    {.node = TITLE, .parent = ITEMS, .name = "pmTitle"},
                    {.node = CODE, .parent = IDENT, .name = "pmCode"},
                    {.node = LANGUAGE, .parent = IDENT, .name = "language"},
                    {.node = ISSUE, .parent = IDENT, .name = "issueInfo"},
                    {.node = ISSUE_DATE, .parent = ITEMS, .name = "issueDate"}},
        .code = CODE,
        .code_fields = PM_CODE_FIELDS,
        .language = LANGUAGE,
        .issue = ISSUE,
        .issue_date = ISSUE_DATE,
        .title = TITLE,
    };
    return module_row(doc, path, columns, layout, replace_control_chars);
}

// Leaves `issue` at NO_NODE, so comments show an empty issue cell. commentTitle is optional:
// without it the title cell is empty and the row is still made.
ObjectRow comment_row(xmlDoc* doc, const std::string& path, unsigned columns) {
    enum { ROOT, SECTION, ADDRESS, IDENT, ITEMS, CODE, LANGUAGE, ISSUE_DATE };
    static const ModuleLayout layout{
        .lookups = {{.node = SECTION, .parent = ROOT, .name = "identAndStatusSection"},
                    {.node = ADDRESS, .parent = SECTION, .name = "commentAddress"},
                    {.node = IDENT, .parent = ADDRESS, .name = "commentIdent"},
                    {.node = ITEMS, .parent = ADDRESS, .name = "commentAddressItems"},
                    {.node = CODE, .parent = IDENT, .name = "commentCode"},
                    {.node = LANGUAGE, .parent = IDENT, .name = "language"},
                    {.node = ISSUE_DATE, .parent = ITEMS, .name = "issueDate"}},
        .code = CODE,
        .code_fields = COMMENT_CODE_FIELDS,
        .language = LANGUAGE,
        .issue_date = ISSUE_DATE,
        .title_parent = ITEMS,
        .optional_title = "commentTitle",
    };
    // The flag would change nothing for this kind, whose title is the optional one.
    return module_row(doc, path, columns, layout, false);
}

// Leaves `language` at NO_NODE, so the language cell is empty. A missing icnTitle empties the
// title cell, while a missing issueDate costs the whole row.
ObjectRow imf_row(xmlDoc* doc, const std::string& path, unsigned columns) {
    enum { ROOT, SECTION, ADDRESS, IDENT, ITEMS, CODE, ISSUE, ISSUE_DATE };
    // Static because the layout below holds just a view of it.
    static constexpr CodeField IMF_CODE_FIELDS[] = {{"imfIdentIcn", nullptr, ""}};
    static const ModuleLayout layout{
        .lookups = {{.node = SECTION, .parent = ROOT, .name = "imfIdentAndStatusSection"},
                    {.node = ADDRESS, .parent = SECTION, .name = "imfAddress"},
                    {.node = IDENT, .parent = ADDRESS, .name = "imfIdent"},
                    {.node = ITEMS, .parent = ADDRESS, .name = "imfAddressItems"},
                    {.node = CODE, .parent = IDENT, .name = "imfCode"},
                    {.node = ISSUE, .parent = IDENT, .name = "issueInfo"},
                    {.node = ISSUE_DATE, .parent = ITEMS, .name = "issueDate"}},
        .code = CODE,
        .code_fields = IMF_CODE_FIELDS,
        .issue = ISSUE,
        .issue_date = ISSUE_DATE,
        .title_parent = ITEMS,
        .optional_title = "icnTitle",
    };
    return module_row(doc, path, columns, layout, false);
}

// Both ways of reading end here, so a streamed object and a fully parsed one get their rows from
// the same code.
ObjectRow object_row(ObjectKind kind, xmlDoc* doc, const std::string& path, unsigned columns,
                     bool replace_control_chars) {
    switch (kind) {
    case ObjectKind::DATA_MODULE:
        return dm_row(doc, path, columns, replace_control_chars);
    case ObjectKind::PUB_MODULE:
        return pm_row(doc, path, columns, replace_control_chars);
    case ObjectKind::COMMENT:
        return comment_row(doc, path, columns);
    // Breaks to the return after the switch, so every path returns a row. With no default case, a
    // compiler can warn when a new kind is not handled here.
    case ObjectKind::ICN_METADATA:
        break;
    }
    return imf_row(doc, path, columns);
}

namespace {

// Keeps what a row reads: the root element and the first of its children named as the
// kind's identification and status section, whole (find_child, which the row's lookups use,
// takes the first child of that name, whatever its type: the root keeps the other nodes).
class RowStream final : public StreamReading {
  public:
    // The section name is chosen by kind and must match the first entry of that kind's lookup
    // table; otherwise the section would not be kept and each object would be reported as missing
    // it.
    RowStream(ObjectKind kind, const std::string& path, unsigned columns, bool replace)
        : kind_(kind), path_(path), columns_(columns), replace_(replace),
          section_(kind == ObjectKind::ICN_METADATA ? "imfIdentAndStatusSection"
                                                    : "identAndStatusSection") {}

    Build started(const StreamElement& element) override {
        if (element.depth == 1)
            return Build::KEEP;
        if (element.depth == 2 && !section_seen_ && element.name.tree_named(section_)) {
            // Stops a second section of the same name from being kept; the lookups would not reach
            // it anyway.
            section_seen_ = true;
            return Build::KEEP_SUBTREE;
        }
        return Build::NONE;
    }

    // The row is made here, from the kept nodes, and stored as text for stream_object_row to
    // collect after the read.
    void finished(xmlDoc* doc) override {
        row_ = object_row(kind_, doc, path_, columns_, replace_);
    }

    // Empty until finished() has run.
    std::optional<ObjectRow>& row() { return row_; }

  private:
    ObjectKind kind_;
    // A reference, so the caller's string must outlive this object.
    const std::string& path_;
    unsigned columns_;
    bool replace_;
    const char* section_;
    bool section_seen_ = false;
    std::optional<ObjectRow> row_;
};

} // namespace

// Has three results: an ObjectRow with read_failure when the read failed, the finished row when
// the outcome is READ, and nullopt for any other outcome. The last is not an error: it tells the
// caller to get the row another way.
std::optional<ObjectRow>
stream_object_row(ObjectKind kind, const std::string& path, unsigned columns,
                  bool replace_control_chars,
                  const std::function<Expected<StreamOutcome>(StreamReading&)>& read) {
    RowStream stream(kind, path, columns, replace_control_chars);
    Expected<StreamOutcome> outcome = read(stream);
    // A failure is a complete answer, so read_object_row does not try the file again.
    if (!outcome) {
        ObjectRow unreadable;
        unreadable.path = path;
        unreadable.read_failure = outcome.reason();
        return unreadable;
    }
    if (*outcome == StreamOutcome::READ)
        return std::move(stream.row());
    return std::nullopt;
}

ObjectRow read_object_row(Worker& worker, ObjectKind kind, const std::string& path,
                          unsigned columns, bool replace_control_chars) {
    std::optional<ObjectRow> streamed =
        stream_object_row(kind, path, columns, replace_control_chars,
                          [&](StreamReading& reading) { return worker.stream(path, {}, reading); });
    // Filled in one of two ways: from the stream, whose result may itself be a failure or a
    // missing element, or from a document parsed whole.
    ObjectRow result;
    if (streamed) {
        result = std::move(*streamed);
    } else {
        ReadDocument read = worker.read(path, {});
        // Needed for the failure case, as object_row sets the path itself when there is a
        // document.
        result.path = path;
        if (read.doc)
            result = object_row(kind, read.doc.get(), path, columns, replace_control_chars);
        else
            result.read_failure = read.outcome.reason();
    }
    // Taken at the end, after success and failure alike, because the assignments to `result` above
    // would overwrite messages stored earlier.
    result.parser_messages = worker.take_messages();
    return result;
}

// Both listings call this ahead of the object's own output. A read_failure is not reported here;
// JsonListing turns it into a record.
void print_row_messages(const ObjectRow& result) {
    if (!result.parser_messages.empty())
        print_err(result.parser_messages);
    if (result.missing)
        print_error(TOOL_NAME, "Element %s missing child element %s (%s).\n",
                    result.missing->parent.c_str(), result.missing->child.c_str(),
                    shown_on_err(result.path).c_str());
}

// An object without a row writes messages at most. row_text ends the last cell with a tab too: the
// cells "a.xml" and "" come out as "a.xml", two tabs and a line feed.
void print_row(const ObjectRow& result) {
    print_row_messages(result);
    if (result.row)
        print_out(shown_row_on_out(row_text(*result.row)));
}

} // namespace pellux::inventory
