#include "linkaudit/kind_checks.hpp"

#include "core/base/file_system.hpp"
#include "core/csdb/codes.hpp"
#include "core/csdb/element_names.hpp"
#include "core/xml/attribute_value.hpp"
#include "core/xml/element_lines.hpp"
#include "core/xml/stream_reader.hpp"
#include "core/xml/xpath.hpp"
#include "linkaudit/selection.hpp"

#include <libxml/entities.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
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
    // A graphic: the system identifier of the external entity of its ICN's name, which names
    // its file (see Scan::entities); nullopt when the document declares none.
    std::optional<std::string> entity_system_id = std::nullopt;
};

// An element of the tree, as the scan visits it.
class TreeElement {
  public:
    TreeElement(xmlNode* node, const ElementLines& lines) : node_(node), lines_(lines) {}

    // Calls take(name, value) for each attribute in no namespace, value() giving its value.
    template <class Take> void attributes(Take&& take) const {
        for (xmlAttr* attr = node_->properties; attr != nullptr; attr = attr->next) {
            if (attr->ns == nullptr)
                take(attr->name, [attr] { return attribute_value(attr); });
        }
    }
    // Its name when it is in no namespace, else null.
    const xmlChar* plain_name() const { return node_->ns == nullptr ? node_->name : nullptr; }
    bool parent_named(const char* name) const {
        const xmlNode* parent = node_->parent;
        return parent != nullptr && parent->type == XML_ELEMENT_NODE && parent->ns == nullptr &&
               is(parent->name, name);
    }
    std::optional<std::string> prop(const char* name) const { return get_prop(node_, name); }
    long line() const { return element_line(node_, lines_); }
    std::string name() const { return node_name(node_); }
    // Whether it may be a module reference, whose fragment is checked.
    bool may_cite_a_module() const {
        Kind kind = reference_kind(node_);
        return kind == Kind::DATA_MODULE || kind == Kind::PUB_MODULE;
    }
    // Hands its subtree to `take`, at once.
    void with_subtree(std::function<void(xmlNode*)> take) const { take(node_); }

  private:
    xmlNode* node_;
    const ElementLines& lines_;
};

// An element as the stream meets it: the same answers from its start tag, its subtree handed
// on once the stream has built it (see KindWalk::started).
class StreamedElement {
  public:
    using Waits = std::vector<std::pair<xmlNode*, std::function<void(xmlNode*)>>>;
    StreamedElement(const StreamElement& element, Waits& waits)
        : element_(element), waits_(waits) {}

    template <class Take> void attributes(Take&& take) const {
        for (int i = 0; i < element_.attribute_count; ++i) {
            // A prefix the document never declared stays part of the name in the tree, which
            // then names none of the attributes looked for.
            if (element_.attributes[5 * i + 1] == nullptr)
                take(element_.attributes[5 * i],
                     [this, i] { return std::optional<std::string>(element_.attribute_value(i)); });
        }
    }
    const xmlChar* plain_name() const {
        return element_.name.uri == nullptr && element_.name.prefix == nullptr
                   ? element_.name.localname
                   : nullptr;
    }
    bool parent_named(const char* name) const {
        return element_.parent.localname != nullptr && element_.parent.named(name);
    }
    // As xmlHasProp finds it: the first attribute of that name in the tree, whatever its
    // namespace.
    std::optional<std::string> prop(const char* name) const {
        for (int i = 0; i < element_.attribute_count; ++i) {
            const xmlChar* const* a = element_.attributes + 5 * i;
            if ((a[1] == nullptr || a[2] != nullptr) && is(a[0], name))
                return element_.attribute_value(i);
        }
        return std::nullopt;
    }
    long line() const { return element_.line; }
    std::string name() const {
        std::string name = reinterpret_cast<const char*>(element_.name.localname);
        if (element_.name.prefix != nullptr && element_.name.uri == nullptr)
            name.insert(0, std::string(reinterpret_cast<const char*>(element_.name.prefix)) + ":");
        return name;
    }
    bool may_cite_a_module() const {
        return tree_named(element_, DATA_MODULE_NAMES.reference) ||
               tree_named(element_, PUB_MODULE_NAMES.reference);
    }
    void with_subtree(std::function<void(xmlNode*)> take) const {
        waits_.emplace_back(element_.node, std::move(take));
    }

  private:
    const StreamElement& element_;
    Waits& waits_;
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

} // namespace

class KindWalk::Scan {
  public:
    Scan(const std::string& path, const GraphicsIndex& graphics, unsigned kinds, bool want_ids,
         bool want_files)
        : path_(path), graphics_(graphics), kinds_(kinds & ADDED_CHECKS),
          want_ids_(want_ids || (kinds_ & (CHECK_INTERNAL | CHECK_APPLICABILITY)) != 0),
          want_files_(want_files) {}

    // One element; `in_scope` when its references count (-c: inside a content element).
    template <class Element> void visit(const Element& element, bool in_scope) {
        long line = -1;
        auto line_of = [&] { return line >= 0 ? line : (line = element.line()); };
        element.attributes([&](const xmlChar* name, auto value) {
            switch (attribute_name(name)) {
            case Name::ID:
                if (want_ids_) {
                    if (std::optional<std::string> id = value())
                        by_id_.try_emplace(std::move(*id), element.name());
                }
                break;
            case Name::APPLIC_REF_ID:
                if (in_scope && (kinds_ & CHECK_APPLICABILITY))
                    add_local(Kind::APPLICABILITY, value(), {}, line_of());
                break;
            case Name::INFO_ENTITY_IDENT:
            case Name::BOARDNO:
                if (in_scope && (kinds_ & CHECK_GRAPHICS))
                    add_local(Kind::GRAPHIC, value(), {}, line_of());
                break;
            case Name::REFERRED_FRAGMENT:
                if (in_scope && (kinds_ & CHECK_FRAGMENTS))
                    add_fragment(element, value(), line_of());
                break;
            default:
                break;
            }
        });
        const xmlChar* name = element.plain_name();
        if (!in_scope || name == nullptr)
            return;
        switch (element_name(name)) {
        case Name::INTERNAL_REF:
            if (kinds_ & CHECK_INTERNAL)
                add_local(Kind::INTERNAL, element.prop(INTERNAL_REFERENCE_ID.current),
                          element.prop(INTERNAL_REFERENCE_TYPE.current), line_of());
            break;
        case Name::XREF:
            if (kinds_ & CHECK_INTERNAL)
                add_local(Kind::INTERNAL, element.prop(INTERNAL_REFERENCE_ID.older),
                          element.prop(INTERNAL_REFERENCE_TYPE.older), line_of());
            break;
        case Name::INFO_ENTITY_REF:
            if (kinds_ & CHECK_GRAPHICS)
                add_local(Kind::GRAPHIC, element.prop(ICN_REFERENCE_IDENT), {}, line_of());
            break;
        case Name::IMF_CODE:
            if ((kinds_ & CHECK_GRAPHICS) && element.parent_named(ICN_METADATA_IDENT))
                add_metadata_graphic(element.prop(ICN_METADATA_ICN), line_of());
            break;
        case Name::COMMENT_REF:
            if (kinds_ & CHECK_COMMENTS)
                add_comment(element, line_of());
            break;
        default:
            break;
        }
    }

    // Notes the file that the external entity of each graphic's name declares, from the
    // declarations of `doc`.
    void entities(xmlDoc* doc) {
        for (LocalReference& ref : local_) {
            if (ref.kind != Kind::GRAPHIC)
                continue;
            xmlEntity* entity = xmlGetDocEntity(doc, to_xml(ref.value.c_str()));
            if (entity != nullptr && entity->SystemID != nullptr &&
                (entity->etype == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY ||
                 entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY))
                ref.entity_system_id = reinterpret_cast<const char*>(entity->SystemID);
        }
    }

    // Decides the local references, in document order, into `scan`; the ids into `ids`.
    // (Null `scan`: the ids alone.)
    void finish(KindScan* scan, std::vector<std::string>* ids) {
        if (scan != nullptr) {
            for (const LocalReference& ref : local_) {
                ++scan->references;
                if (std::optional<Finding> finding = decide(ref))
                    scan->findings.push_back(std::move(*finding));
            }
            scan->graphics = std::move(graphics_found_);
            for (std::optional<PendingReference>& ref : pending_) {
                if (ref)
                    scan->pending.add(*ref);
            }
            scan->pending.shrink();
        }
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

    // A fragment or a comment reference is identified from its element's subtree: its place
    // in document order is taken now, and filled once the subtree is at hand.
    template <class Element>
    void add_fragment(const Element& element, std::optional<std::string> fragment, long line) {
        if (!fragment || fragment->empty() || !element.may_cite_a_module())
            return;
        size_t slot = pending_.size();
        pending_.emplace_back();
        element.with_subtree([this, slot, line, fragment = std::move(*fragment)](xmlNode* node) {
            Kind kind = reference_kind(node);
            if (kind == Kind::DATA_MODULE || kind == Kind::PUB_MODULE)
                pending_[slot] = PendingReference{identify_reference(node), fragment, line};
        });
    }

    template <class Element> void add_comment(const Element& element, long line) {
        size_t slot = pending_.size();
        pending_.emplace_back();
        element.with_subtree([this, slot, line](xmlNode* node) {
            PendingReference& ref = pending_[slot].emplace();
            ref.id.kind = Kind::COMMENT;
            xmlNode* ident = find_child(node, COMMENT_NAMES.reference_ident);
            ref.id.switches.with_language = find_child(ident, LANGUAGE) != nullptr;
            build_comment_code(ref.id.code, ident, ref.id.switches.with_language);
            build_comment_code(ref.id.bare, ident, false);
            ref.line = line;
        });
    }

    std::optional<Finding> decide(const LocalReference& ref) {
        if (ref.kind == Kind::GRAPHIC)
            return decide_graphic(ref);
        auto found = by_id_.find(ref.value);
        Reason unknown = ref.kind == Kind::INTERNAL ? Reason::INTERNAL_UNKNOWN_ID
                                                    : Reason::APPLICABILITY_UNKNOWN_ID;
        if (found == by_id_.end())
            return invalid(ref.kind, ref.value, ref.line, unknown);
        std::string_view name = found->second;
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
        if (ref.entity_system_id) {
            const std::string& system_id = *ref.entity_system_id;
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

    const std::string& path_;
    const GraphicsIndex& graphics_;
    unsigned kinds_;
    bool want_ids_;
    bool want_files_; // graphics_found_ is wanted
    // The name of the first element of each id, as the tree names it.
    std::unordered_map<std::string, std::string> by_id_;
    std::vector<FoundGraphic> graphics_found_;
    std::unordered_set<std::string> files_seen_;
    std::vector<LocalReference> local_;
    std::vector<std::optional<PendingReference>> pending_; // empty: no reference after all
};

std::vector<std::string_view> target_type_elements(std::string_view type) {
    std::vector<std::string_view> elements;
    for (const TargetType& target : INTERNAL_TARGET_TYPES) {
        if (type == target.type)
            elements.push_back(target.element);
    }
    return elements;
}

KindWalk::KindWalk(const std::string& path, const CheckerSettings& settings,
                   const GraphicsIndex& graphics, unsigned kinds, bool want_ids)
    : scan_(std::make_unique<Scan>(path, graphics, kinds, want_ids,
                                   settings.query == Query::CLOSURE)) {}

KindWalk::~KindWalk() = default;

bool KindWalk::started(const StreamElement& element, bool in_scope) {
    size_t waiting = waits_.size();
    scan_->visit(StreamedElement(element, waits_), in_scope);
    return waits_.size() > waiting && element.node == nullptr;
}

void KindWalk::built(xmlNode* root) {
    for (auto& [node, take] : waits_)
        take(node != nullptr ? node : root);
    waits_.clear();
}

void KindWalk::read(xmlDoc* doc) {
    scan_->entities(doc);
}

void KindWalk::finish(KindScan* scan, std::vector<std::string>* ids) {
    scan_->finish(scan, ids);
}

KindScan scan_kinds(xmlDoc* doc, const ElementLines& lines, const std::string& path,
                    const CheckerSettings& settings, const GraphicsIndex& graphics, unsigned kinds,
                    std::vector<std::string>* ids) {
    KindScan scan;
    if (doc == nullptr)
        return scan;
    KindWalk::Scan walk(path, graphics, kinds, ids != nullptr, settings.query == Query::CLOSURE);
    walk_elements(doc, [&](xmlNode* node, bool in_content) {
        walk.visit(TreeElement(node, lines), !settings.content_only || in_content);
    });
    walk.entities(doc);
    walk.finish(&scan, ids);
    return scan;
}

} // namespace pellux::linkaudit
