#include "linkaudit/kind_checks.hpp"

#include "core/base/file_system.hpp"
#include "core/csdb/codes.hpp"
#include "core/csdb/element_names.hpp"
#include "core/xml/attribute_value.hpp"
#include "core/xml/element_lines.hpp"
#include "core/xml/xpath.hpp"
#include "linkaudit/selection.hpp"

#include <libxml/entities.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace pellux::linkaudit {
namespace {

bool is(const void* name, const char* wanted) {
    return std::strcmp(static_cast<const char*>(name), wanted) == 0;
}

// The names the scan looks for. Most attributes and elements of a module are none of them;
// the first byte tells most apart before any whole comparison, which keeps the scan's walk
// over every attribute of the document cheap (the names of core/csdb/element_names.hpp,
// whose first bytes the cases below are).
enum class Name {
    OTHER,
    ID,
    APPLIC_REF_ID,
    INFO_ENTITY_IDENT,
    BOARDNO,
    REFERRED_FRAGMENT,
    INTERNAL_REF,
    XREF,
    INFO_ENTITY_REF,
    IMF_CODE,
    COMMENT_REF,
};

static_assert(ICN_ATTRIBUTE.current[0] == 'i' && ICN_ATTRIBUTE.current[4] == 'E');
static_assert(APPLICABILITY_REFERENCE_ID[0] == 'a' && ICN_ATTRIBUTE.older[0] == 'b' &&
              FRAGMENT_REFERENCE[0] == 'r');

Name attribute_name(const xmlChar* name) {
    switch (name[0]) {
    case 'i':
        if (name[1] == 'd' && name[2] == 0)
            return Name::ID;
        // "infoCode", "issueNumber", "inWork" and the like part before the end.
        if (name[1] != 'n' || name[2] != 'f' || name[3] != 'o' || name[4] != 'E')
            return Name::OTHER;
        return is(name, ICN_ATTRIBUTE.current) ? Name::INFO_ENTITY_IDENT : Name::OTHER;
    case 'a':
        return is(name, APPLICABILITY_REFERENCE_ID) ? Name::APPLIC_REF_ID : Name::OTHER;
    case 'b':
        return is(name, ICN_ATTRIBUTE.older) ? Name::BOARDNO : Name::OTHER;
    case 'r':
        return is(name, FRAGMENT_REFERENCE) ? Name::REFERRED_FRAGMENT : Name::OTHER;
    default:
        return Name::OTHER;
    }
}

static_assert(INTERNAL_REFERENCE.current[0] == 'i' && INTERNAL_REFERENCE.current[1] == 'n' &&
              ICN_REFERENCE[0] == 'i' && ICN_REFERENCE[1] == 'n' && ICN_METADATA_CODE[0] == 'i' &&
              ICN_METADATA_CODE[1] != 'n');
static_assert(INTERNAL_REFERENCE.older[0] == 'x' && COMMENT_NAMES.reference[0] == 'c');

Name element_name(const xmlChar* name) {
    switch (name[0]) {
    case 'i':
        if (name[1] == 'n')
            return is(name, INTERNAL_REFERENCE.current) ? Name::INTERNAL_REF
                   : is(name, ICN_REFERENCE)            ? Name::INFO_ENTITY_REF
                                                        : Name::OTHER;
        return is(name, ICN_METADATA_CODE) ? Name::IMF_CODE : Name::OTHER;
    case 'x':
        return is(name, INTERNAL_REFERENCE.older) ? Name::XREF : Name::OTHER;
    case 'c':
        return is(name, COMMENT_NAMES.reference) ? Name::COMMENT_REF : Name::OTHER;
    default:
        return Name::OTHER;
    }
}

// A reference that the document alone decides, in document order.
struct LocalReference {
    Kind kind;
    std::string value; // the id or the ICN
    std::string type;  // an internal reference's target type, when it gives one
    long line;
};

Finding invalid(Kind kind, const std::string& code, long line, Reason reason,
                std::string detail = {}, std::string type_name = {}) {
    Finding finding;
    finding.kind = kind;
    finding.code = code;
    finding.full_code = code;
    finding.line = line;
    finding.reason = reason;
    finding.detail = std::move(detail);
    finding.type_name = std::move(type_name);
    return finding;
}

// The file that an entity's system identifier names, for the target `path`: relative to the
// target's folder; nullopt for a URI of another scheme than file, which is not looked for.
std::optional<std::string> entity_file(const std::string& path, const std::string& system_id) {
    std::string file = system_id;
    if (file.rfind("file://", 0) == 0) {
        file.erase(0, 7);
        if (file.rfind("localhost/", 0) == 0)
            file.erase(0, 9);
    } else if (file.find("://") != std::string::npos) {
        return std::nullopt;
    }
    if (!file.empty() && file[0] == '/')
        return file;
    return directory_of(path) + "/" + file;
}

class Scan {
  public:
    Scan(xmlDoc* doc, const ElementLines& lines, const std::string& path,
         const GraphicsIndex& graphics, unsigned kinds, bool want_ids, bool want_files)
        : doc_(doc), lines_(lines), path_(path), graphics_(graphics), kinds_(kinds & ADDED_CHECKS),
          want_ids_(want_ids || (kinds_ & (CHECK_INTERNAL | CHECK_APPLICABILITY)) != 0),
          want_files_(want_files) {}

    // One element; `in_scope` when its references count (-c: inside a content element).
    void visit(xmlNode* node, bool in_scope) {
        long line = -1;
        auto line_of = [&] { return line >= 0 ? line : (line = element_line(node, lines_)); };
        for (xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
            if (attr->ns != nullptr)
                continue;
            switch (attribute_name(attr->name)) {
            case Name::ID:
                if (want_ids_) {
                    if (std::optional<std::string> id = attribute_value(attr))
                        by_id_.try_emplace(std::move(*id), node);
                }
                break;
            case Name::APPLIC_REF_ID:
                if (in_scope && (kinds_ & CHECK_APPLICABILITY))
                    add_local(Kind::APPLICABILITY, attribute_value(attr), {}, line_of());
                break;
            case Name::INFO_ENTITY_IDENT:
            case Name::BOARDNO:
                if (in_scope && (kinds_ & CHECK_GRAPHICS))
                    add_local(Kind::GRAPHIC, attribute_value(attr), {}, line_of());
                break;
            case Name::REFERRED_FRAGMENT:
                if (in_scope && (kinds_ & CHECK_FRAGMENTS))
                    add_fragment(node, attribute_value(attr), line_of());
                break;
            default:
                break;
            }
        }
        if (!in_scope || node->ns != nullptr)
            return;
        switch (element_name(node->name)) {
        case Name::INTERNAL_REF:
            if (kinds_ & CHECK_INTERNAL)
                add_local(Kind::INTERNAL, get_prop(node, INTERNAL_REFERENCE_ID.current),
                          get_prop(node, INTERNAL_REFERENCE_TYPE.current), line_of());
            break;
        case Name::XREF:
            if (kinds_ & CHECK_INTERNAL)
                add_local(Kind::INTERNAL, get_prop(node, INTERNAL_REFERENCE_ID.older),
                          get_prop(node, INTERNAL_REFERENCE_TYPE.older), line_of());
            break;
        case Name::INFO_ENTITY_REF:
            if (kinds_ & CHECK_GRAPHICS)
                add_local(Kind::GRAPHIC, get_prop(node, ICN_REFERENCE_IDENT), {}, line_of());
            break;
        case Name::IMF_CODE:
            if ((kinds_ & CHECK_GRAPHICS) && node->parent != nullptr &&
                node->parent->type == XML_ELEMENT_NODE && node->parent->ns == nullptr &&
                is(node->parent->name, ICN_METADATA_IDENT))
                add_metadata_graphic(get_prop(node, ICN_METADATA_ICN), line_of());
            break;
        case Name::COMMENT_REF:
            if (kinds_ & CHECK_COMMENTS)
                add_comment(node, line_of());
            break;
        default:
            break;
        }
    }

    // Decides the local references, in document order, into `scan`; the ids into `ids`.
    void finish(KindScan& scan, std::vector<std::string>* ids) {
        for (const LocalReference& ref : local_) {
            ++scan.references;
            if (std::optional<Finding> finding = decide(ref))
                scan.findings.push_back(std::move(*finding));
        }
        scan.graphics = std::move(graphics_found_);
        scan.pending = std::move(pending_);
        if (ids != nullptr) {
            ids->clear();
            ids->reserve(by_id_.size());
            for (const auto& [id, node] : by_id_)
                ids->push_back(id);
            std::sort(ids->begin(), ids->end());
        }
    }

  private:
    void add_local(Kind kind, std::optional<std::string> value, std::optional<std::string> type,
                   long line) {
        // An empty value names nothing.
        if (value && !value->empty())
            local_.push_back({kind, std::move(*value), type.value_or(""), line});
    }

    // An ICN metadata file names its graphic's ICN without the "ICN-" of the file name (as
    // the samples do) or with it.
    void add_metadata_graphic(std::optional<std::string> icn, long line) {
        if (!icn || icn->empty())
            return;
        if (icn->rfind("ICN-", 0) != 0)
            icn->insert(0, "ICN-");
        local_.push_back({Kind::GRAPHIC, std::move(*icn), {}, line});
    }

    void add_fragment(xmlNode* node, std::optional<std::string> fragment, long line) {
        Kind kind = reference_kind(node);
        if ((kind != Kind::DATA_MODULE && kind != Kind::PUB_MODULE) || !fragment ||
            fragment->empty())
            return;
        pending_.push_back({identify_reference(node), std::move(*fragment), line});
    }

    void add_comment(xmlNode* node, long line) {
        PendingReference ref;
        ref.id.kind = Kind::COMMENT;
        xmlNode* ident = find_child(node, COMMENT_NAMES.reference_ident);
        ref.id.switches.with_language = find_child(ident, LANGUAGE) != nullptr;
        build_comment_code(ref.id.code, ident, ref.id.switches.with_language);
        build_comment_code(ref.id.bare, ident, false);
        ref.line = line;
        pending_.push_back(std::move(ref));
    }

    std::optional<Finding> decide(const LocalReference& ref) {
        if (ref.kind == Kind::GRAPHIC)
            return decide_graphic(ref);
        auto found = by_id_.find(ref.value);
        Reason unknown = ref.kind == Kind::INTERNAL ? Reason::INTERNAL_UNKNOWN_ID
                                                    : Reason::APPLICABILITY_UNKNOWN_ID;
        if (found == by_id_.end())
            return invalid(ref.kind, ref.value, ref.line, unknown);
        std::string_view name = node_name(found->second);
        if (ref.kind == Kind::APPLICABILITY) {
            if (std::find(std::begin(APPLICABILITY_TARGETS), std::end(APPLICABILITY_TARGETS),
                          name) != std::end(APPLICABILITY_TARGETS))
                return std::nullopt;
            return invalid(ref.kind, ref.value, ref.line, Reason::APPLICABILITY_WRONG_ELEMENT,
                           std::string(name));
        }
        std::vector<std::string_view> allowed = target_type_elements(ref.type);
        if (allowed.empty() || std::find(allowed.begin(), allowed.end(), name) != allowed.end())
            return std::nullopt;
        return invalid(ref.kind, ref.value, ref.line, Reason::INTERNAL_WRONG_TYPE,
                       std::string(name), ref.type);
    }

    // A declared entity names its file; otherwise a file of the ICN's name is looked for.
    std::optional<Finding> decide_graphic(const LocalReference& ref) {
        xmlEntity* entity = xmlGetDocEntity(doc_, to_xml(ref.value.c_str()));
        bool external = entity != nullptr && entity->SystemID != nullptr &&
                        (entity->etype == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY ||
                         entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY);
        if (external) {
            std::string system_id = reinterpret_cast<const char*>(entity->SystemID);
            std::optional<std::string> file = entity_file(path_, system_id);
            struct stat st;
            if (!file)
                return std::nullopt;
            if (stat(file->c_str(), &st) == 0) {
                // Named as the object is: "./" only where the object's name has a folder.
                bool bare = path_.find('/') == std::string::npos && file->rfind("./", 0) == 0;
                found(ref.value, bare ? file->substr(2) : *file);
                return std::nullopt;
            }
            return invalid(Kind::GRAPHIC, ref.value, ref.line, Reason::GRAPHIC_ENTITY_FILE_MISSING,
                           system_id);
        }
        std::string folder = directory_of(path_);
        std::vector<std::string> files = graphics_.graphic_files(folder, ref.value);
        if (files.empty())
            return invalid(Kind::GRAPHIC, ref.value, ref.line, Reason::GRAPHIC_MISSING);
        // A file of the object's folder (named by its name alone) is named as the object is.
        bool beside = path_.find('/') != std::string::npos;
        std::string prefix = folder.back() == '/' ? folder : folder + "/";
        for (const std::string& file : files) {
            bool in_folder = file.find('/') == std::string::npos;
            found(ref.value, in_folder && beside ? prefix + file : file);
        }
        return std::nullopt;
    }

    void found(const std::string& icn, const std::string& file) {
        if (want_files_ && files_seen_.insert(file).second)
            graphics_found_.push_back({icn, file});
    }

    xmlDoc* doc_;
    const ElementLines& lines_;
    const std::string& path_;
    const GraphicsIndex& graphics_;
    unsigned kinds_;
    bool want_ids_;
    bool want_files_;                                       // graphics_found_ is wanted
    std::unordered_map<std::string, const xmlNode*> by_id_; // the first element of each id
    std::vector<FoundGraphic> graphics_found_;
    std::unordered_set<std::string> files_seen_;
    std::vector<LocalReference> local_;
    std::vector<PendingReference> pending_;
};

} // namespace

std::vector<std::string_view> target_type_elements(std::string_view type) {
    std::vector<std::string_view> elements;
    for (const TargetType& target : INTERNAL_TARGET_TYPES) {
        if (type == target.type)
            elements.push_back(target.element);
    }
    return elements;
}

KindScan scan_kinds(xmlDoc* doc, const ElementLines& lines, const std::string& path,
                    const CheckerSettings& settings, const GraphicsIndex& graphics, unsigned kinds,
                    std::vector<std::string>* ids) {
    KindScan scan;
    if (doc == nullptr)
        return scan;
    Scan walk(doc, lines, path, graphics, kinds, ids != nullptr, settings.query == Query::CLOSURE);
    walk_elements(doc, [&](xmlNode* node, bool in_content) {
        walk.visit(node, !settings.content_only || in_content);
    });
    walk.finish(scan, ids);
    return scan;
}

} // namespace pellux::linkaudit
