#include "core/csdb/codes.hpp"

#include "core/csdb/element_names.hpp"
#include "core/xml/xpath.hpp"

#include <memory>

namespace pellux {

namespace {

// (Not `value ? *value : NULL_TEXT`, whose common type copies the value into a temporary.)
void append_value(std::string& dst, const std::optional<std::string>& value) {
    if (value)
        dst += *value;
    else
        dst += NULL_TEXT;
}

std::optional<std::string> value_at(xmlNode* holder, const XPathExpr& expr) {
    if (holder == nullptr)
        return std::nullopt;
    return first_xpath_text(nullptr, holder, expr);
}

// The lookups of the body's fields in both vocabularies ("@modelIdentCode|modelic"), in
// table order.
void add_fields(std::vector<ValueLookup>& values, std::span<const CodeField> fields) {
    for (const CodeField& field : fields) {
        if (field.older_element != nullptr)
            values.push_back(
                {CODE_PART, std::string("@") + field.attribute + "|" + field.older_element});
        else
            values.push_back({CODE_PART, field.attribute, true});
    }
}

// The issue's number and in-work, the language and country, as both module kinds read them.
void add_issue_and_language(std::vector<ValueLookup>& values) {
    values.push_back({ISSUE_PART, ISSUE_NUMBER_LOOKUP});
    values.push_back({ISSUE_PART, IN_WORK_LOOKUP});
    values.push_back({LANGUAGE_PART, LANGUAGE_CODE_LOOKUP});
    values.push_back({LANGUAGE_PART, COUNTRY_CODE_LOOKUP});
}

CodeTable dm_table() {
    CodeTable table{
        {DATA_MODULE_NAMES.reference_extension_lookup, DATA_MODULE_NAMES.reference_code_lookup,
         DATA_MODULE_NAMES.reference_issue_lookup, DATA_MODULE_NAMES.reference_language_lookup},
        {{EXTENSION_PART, "@extensionProducer|dmeproducer"},
         {EXTENSION_PART, "@extensionCode|dmecode"}}};
    add_fields(table.values, DM_CODE_FIELDS);
    table.values.push_back({CODE_PART, "@learnCode"});
    table.values.push_back({CODE_PART, "@learnEventCode"});
    add_issue_and_language(table.values);
    return table;
}

CodeTable pm_table() {
    CodeTable table{
        {PUB_MODULE_NAMES.reference_extension_lookup, PUB_MODULE_NAMES.reference_code_lookup,
         PUB_MODULE_NAMES.reference_issue_lookup, PUB_MODULE_NAMES.reference_language_lookup},
        {{EXTENSION_PART, EXTENSION_PRODUCER, true}, {EXTENSION_PART, EXTENSION_CODE, true}}};
    add_fields(table.values, PM_CODE_FIELDS);
    add_issue_and_language(table.values);
    return table;
}

CodeTable comment_table() {
    CodeTable table{
        {nullptr, COMMENT_REFERENCE_CODE_LOOKUP, nullptr, COMMENT_REFERENCE_LANGUAGE_LOOKUP}, {}};
    add_fields(table.values, COMMENT_CODE_FIELDS);
    table.values.push_back({LANGUAGE_PART, LANGUAGE_CODE.current, true});
    table.values.push_back({LANGUAGE_PART, COUNTRY_CODE.current, true});
    return table;
}

// A kind's table with its lookups compiled, for reading the values from a tree (none for a
// part the kind has none of, or a value read as get_prop reads it).
struct CompiledTable {
    explicit CompiledTable(CodeKind kind) : table(code_table(kind)) {
        for (size_t p = 0; p < PART_COUNT; ++p) {
            if (table.reference_parts[p] != nullptr)
                parts[p] = std::make_unique<XPathExpr>(table.reference_parts[p]);
        }
        for (const ValueLookup& value : table.values)
            values.push_back(
                value.any_namespace ? nullptr : std::make_unique<XPathExpr>(value.lookup.c_str()));
    }

    // The values of the parts `found` (null where the kind or the XML has none).
    CodeValues read(xmlNode* const (&found)[PART_COUNT]) const {
        CodeValues read;
        for (size_t p = 0; p < PART_COUNT; ++p)
            read.found[p] = found[p] != nullptr;
        read.older_issue = ISSUE.older_name(found[ISSUE_PART]);
        read.values.reserve(table.values.size());
        for (size_t i = 0; i < table.values.size(); ++i) {
            xmlNode* holder = found[table.values[i].part];
            read.values.push_back(values[i] ? value_at(holder, *values[i])
                                            : get_prop(holder, table.values[i].lookup.c_str()));
        }
        return read;
    }

    const CodeTable& table;
    std::unique_ptr<XPathExpr> parts[PART_COUNT];
    std::vector<std::unique_ptr<XPathExpr>> values;
};

const CompiledTable& compiled(CodeKind kind) {
    static const CompiledTable dm(CodeKind::DATA_MODULE), pm(CodeKind::PUB_MODULE),
        comment(CodeKind::COMMENT);
    return kind == CodeKind::DATA_MODULE ? dm : kind == CodeKind::PUB_MODULE ? pm : comment;
}

std::span<const CodeField> fields_of(CodeKind kind) {
    switch (kind) {
    case CodeKind::DATA_MODULE:
        return DM_CODE_FIELDS;
    case CodeKind::PUB_MODULE:
        return PM_CODE_FIELDS;
    case CodeKind::COMMENT:
        break;
    }
    return COMMENT_CODE_FIELDS;
}

// The parts of one identity from its values, in the order of the kind's table: the extension
// part (producer, "-", code, "-"), the body, a data module's learn part ("-", learn code and
// learn event code, when both are there), "_" issue "-" in-work, "_" language "-" country.
// The older vocabulary's issno defaults its inwork attribute to "00", and real Issue 2.x
// references write <issno issno="001"/>; taking that default keeps those references
// comparable with the addresses and file names they point at. A current issueInfo without
// inWork still gives "(null)". Each part is appended to its string (null for a part not
// wanted), so that a reference's code is written in one string.
void write_parts(CodeKind kind, const CodeValues& read, std::string& stem, std::string* issue,
                 std::string* language) {
    const std::vector<std::optional<std::string>>& v = read.values;
    size_t at = 0;
    if (kind != CodeKind::COMMENT) {
        if (read.found[EXTENSION_PART]) {
            append_value(stem, v[0]);
            stem += '-';
            append_value(stem, v[1]);
            stem += '-';
        }
        at = 2;
    }
    for (const CodeField& field : fields_of(kind)) {
        if (field.separator[0] != '\0')
            stem += field.separator;
        append_value(stem, v[at++]);
    }
    if (kind == CodeKind::DATA_MODULE) {
        if (v[at] && v[at + 1]) {
            stem += '-';
            stem += *v[at];
            stem += *v[at + 1];
        }
        at += 2;
    }
    if (kind != CodeKind::COMMENT) {
        if (issue != nullptr && read.found[ISSUE_PART]) {
            *issue += '_';
            append_value(*issue, v[at]);
            *issue += '-';
            if (v[at + 1] || !read.older_issue)
                append_value(*issue, v[at + 1]);
            else
                *issue += "00";
        }
        at += 2;
    }
    if (language != nullptr && read.found[LANGUAGE_PART]) {
        *language += '_';
        append_value(*language, v[at]);
        *language += '-';
        append_value(*language, v[at + 1]);
    }
}

CodeParts parts_of(CodeKind kind, const CodeValues& read) {
    CodeParts parts;
    std::string issue, language;
    write_parts(kind, read, parts.stem, &issue, &language);
    if (read.found[ISSUE_PART] && kind != CodeKind::COMMENT)
        parts.issue = std::move(issue);
    if (read.found[LANGUAGE_PART])
        parts.language = std::move(language);
    return parts;
}

// What a reference's code begins with: its kind's letters, and for a module whether it has an
// extension.
const char* reference_prefix(CodeKind kind, bool extension) {
    switch (kind) {
    case CodeKind::DATA_MODULE:
        return extension ? "DME-" : "DMC-";
    case CodeKind::PUB_MODULE:
        return extension ? "PME-" : "PMC-";
    case CodeKind::COMMENT:
        break;
    }
    return "COM-";
}

// The code of the reference `ref` of `kind`, its parts found through the kind's lookups.
void build_reference_code(std::string& dst, CodeKind kind, xmlNode* ref, bool omit_issue) {
    const CompiledTable& table = compiled(kind);
    xmlNode* found[PART_COUNT] = {};
    for (size_t p = 0; p < PART_COUNT; ++p) {
        if (table.parts[p])
            found[p] = first_xpath_node(nullptr, ref, *table.parts[p]);
    }
    compose_reference_code(dst, kind, table.read(found), omit_issue);
}

} // namespace

// Room for most codes of a reference at once (a data module's with its issue and language
// is 45 bytes), so that one is written without growing its string again and again.
constexpr size_t CODE_CAPACITY = 64;

const CodeTable& code_table(CodeKind kind) {
    static const CodeTable dm = dm_table(), pm = pm_table(), comment = comment_table();
    return kind == CodeKind::DATA_MODULE ? dm : kind == CodeKind::PUB_MODULE ? pm : comment;
}

void compose_reference_code(std::string& dst, CodeKind kind, const CodeValues& values,
                            bool omit_issue) {
    dst = reference_prefix(kind, values.found[EXTENSION_PART]);
    dst.reserve(CODE_CAPACITY);
    // The issue and language parts follow the stem: written after it, in place.
    write_parts(kind, values, dst, omit_issue ? nullptr : &dst, &dst);
}

CodeParts code_parts_of(CodeKind kind, const CodeValues& values) {
    return parts_of(kind, values);
}

void CodeParts::compose(std::string& dst, bool with_issue, bool with_language) const {
    dst = stem;
    if (with_issue && issue)
        dst += *issue;
    if (with_language && language)
        dst += *language;
}

CodeParts dm_code_parts(xmlNode* ident) {
    static const XPathExpr extension(DATA_MODULE_NAMES.extension_lookup);
    static const XPathExpr code(DATA_MODULE_NAMES.code_lookup);
    static const XPathExpr issue(ISSUE_LOOKUP);
    xmlNode* found[PART_COUNT] = {};
    if (ident != nullptr) {
        found[EXTENSION_PART] = first_xpath_node(nullptr, ident, extension);
        found[CODE_PART] = first_xpath_node(nullptr, ident, code);
        found[ISSUE_PART] = first_xpath_node(nullptr, ident, issue);
        found[LANGUAGE_PART] = find_child(ident, LANGUAGE);
    }
    return parts_of(CodeKind::DATA_MODULE, compiled(CodeKind::DATA_MODULE).read(found));
}

CodeParts pm_code_parts(xmlNode* ident) {
    static const XPathExpr code(PUB_MODULE_NAMES.code_lookup);
    static const XPathExpr issue(ISSUE_LOOKUP);
    xmlNode* found[PART_COUNT] = {};
    if (ident != nullptr) {
        found[EXTENSION_PART] = find_child(ident, PUB_MODULE_NAMES.extension.current);
        found[CODE_PART] = first_xpath_node(nullptr, ident, code);
        found[ISSUE_PART] = first_xpath_node(nullptr, ident, issue);
        found[LANGUAGE_PART] = find_child(ident, LANGUAGE);
    }
    return parts_of(CodeKind::PUB_MODULE, compiled(CodeKind::PUB_MODULE).read(found));
}

void build_dm_code(std::string& dst, xmlNode* ident, bool with_issue, bool with_language) {
    dm_code_parts(ident).compose(dst, with_issue, with_language);
}

void build_pm_code(std::string& dst, xmlNode* ident, bool with_issue, bool with_language) {
    pm_code_parts(ident).compose(dst, with_issue, with_language);
}

void build_external_pub_code(std::string& dst, xmlNode* ident) {
    dst.clear();
    xmlNode* code = find_child(ident, EXTERNAL_PUB_NAMES.code);
    if (code == nullptr)
        code = find_child(ident, EXTERNAL_PUB_NAMES.title);
    if (code == nullptr) {
        dst = NULL_TEXT;
        return;
    }
    std::optional<std::string> scheme = get_prop(code, "pubCodingScheme");
    std::optional<std::string> text = node_content(code);
    if (scheme) {
        dst = *scheme;
        dst += ' ';
    }
    append_value(dst, text);
}

void build_dm_ref_code(std::string& dst, xmlNode* ref, bool omit_issue) {
    build_reference_code(dst, CodeKind::DATA_MODULE, ref, omit_issue);
}

void build_pm_ref_code(std::string& dst, xmlNode* ref, bool omit_issue) {
    build_reference_code(dst, CodeKind::PUB_MODULE, ref, omit_issue);
}

void build_comment_ref_code(std::string& dst, xmlNode* ref) {
    build_reference_code(dst, CodeKind::COMMENT, ref, false);
}

void build_comment_code(std::string& dst, xmlNode* ident, bool with_language) {
    xmlNode* found[PART_COUNT] = {};
    found[CODE_PART] = find_child(ident, COMMENT_NAMES.code);
    if (with_language)
        found[LANGUAGE_PART] = find_child(ident, LANGUAGE);
    compose_reference_code(dst, CodeKind::COMMENT, compiled(CodeKind::COMMENT).read(found), true);
}

void build_icn_ref_code(std::string& dst, xmlNode* ref) {
    dst.clear();
    if (ref != nullptr && ref->type == XML_ATTRIBUTE_NODE)
        append_value(dst, node_content(ref));
    else
        append_value(dst, get_prop(ref, ICN_REFERENCE_IDENT));
}

} // namespace pellux
