#include "core/csdb/streamed_codes.hpp"

#include "core/csdb/element_names.hpp"

#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace pellux {
namespace {

// The terms of an XPath union ("a|b/c|@d"), as views of `text`.
std::vector<std::string_view> terms_of(std::string_view text, char separator) {
    std::vector<std::string_view> terms;
    while (true) {
        size_t end = text.find(separator);
        terms.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return terms;
        text.remove_prefix(end + 1);
    }
}

// A part's lookup from the reference: one child step, or two.
struct Path {
    std::string first;
    std::string second; // empty for one step
    size_t steps() const { return second.empty() ? 1 : 2; }
};

// A value's lookup from its part: the attributes (read as XPath's @name, or as get_prop reads
// them) and the child elements whose text it is, first in document order.
struct Value {
    std::vector<std::string> attributes;
    std::vector<std::string> elements;
    bool any_namespace = false;
};

// A kind's table as the stream reads it.
struct Lookups {
    explicit Lookups(CodeKind kind) {
        const CodeTable& table = code_table(kind);
        for (size_t p = 0; p < PART_COUNT; ++p) {
            if (table.reference_parts[p] == nullptr)
                continue;
            for (std::string_view term : terms_of(table.reference_parts[p], '|')) {
                std::vector<std::string_view> steps = terms_of(term, '/');
                if (steps.size() > 2)
                    throw std::logic_error("a part's lookup of more than two steps");
                parts[p].push_back(
                    {std::string(steps[0]), steps.size() == 2 ? std::string(steps[1]) : ""});
            }
        }
        for (size_t i = 0; i < table.values.size(); ++i) {
            const ValueLookup& lookup = table.values[i];
            Value value;
            value.any_namespace = lookup.any_namespace;
            if (lookup.any_namespace) {
                value.attributes.push_back(lookup.lookup);
            } else {
                for (std::string_view term : terms_of(lookup.lookup, '|')) {
                    if (term.starts_with('@'))
                        value.attributes.emplace_back(term.substr(1));
                    else
                        value.elements.emplace_back(term);
                }
            }
            values.push_back(std::move(value));
            by_part[lookup.part].push_back(i);
        }
        // The names stay where they are from here on.
        for (size_t p = 0; p < PART_COUNT; ++p) {
            for (const Path& path : parts[p])
                ends[path.steps() == 1 ? path.first : path.second].push_back({p, &path});
        }
        for (size_t i = 0; i < values.size(); ++i) {
            for (const std::string& name : values[i].attributes) {
                auto [at, added] = attributes[table.values[i].part].try_emplace(name);
                at->second.values.push_back(i);
                if (added) {
                    at->second.order = in_order[table.values[i].part].size();
                    in_order[table.values[i].part].push_back(&*at);
                }
            }
            for (const std::string& name : values[i].elements)
                children[table.values[i].part][name].push_back(i);
        }
    }

    std::vector<Path> parts[PART_COUNT];
    std::vector<Value> values;
    std::vector<size_t> by_part[PART_COUNT]; // the values each part holds
    // Per part, the values each attribute name is read for: one lookup per attribute of a part
    // (each attribute compared with each name of each value was half of what reading a code
    // from the stream took).
    // A name's values, and its place among the part's names in table order: documents mostly
    // write a code's attributes in that order, so the name after the last one found is
    // compared first.
    struct AttributeName {
        std::vector<size_t> values;
        size_t order = 0;
    };
    using Attributes = std::unordered_map<std::string_view, AttributeName>;
    Attributes attributes[PART_COUNT];
    std::vector<const Attributes::value_type*> in_order[PART_COUNT];
    // The parts' paths by the name of their last step, and per part the values each child
    // element's name is read for, so that an element costs a lookup or two, not a comparison
    // with every name of every path.
    struct Ending {
        size_t part;
        const Path* path;
    };
    std::unordered_map<std::string_view, std::vector<Ending>> ends;
    std::unordered_map<std::string_view, std::vector<size_t>> children[PART_COUNT];
};

const Lookups& lookups_of(CodeKind kind) {
    static const Lookups dm(CodeKind::DATA_MODULE), pm(CodeKind::PUB_MODULE),
        comment(CodeKind::COMMENT);
    return kind == CodeKind::DATA_MODULE ? dm : kind == CodeKind::PUB_MODULE ? pm : comment;
}

bool equal(const xmlChar* a, const std::string& b) {
    return a[0] == static_cast<xmlChar>(b[0]) &&
           std::strcmp(reinterpret_cast<const char*>(a), b.c_str()) == 0;
}

// Whether attribute `i` of `element`, whatever its local name, is named by that name as
// XPath's @name takes it (in no namespace: a prefix the document never declared stays part of
// the name), or, with `any_namespace`, as xmlHasProp does (in any namespace it declared).
bool plain_attribute(const StreamElement& element, int i, bool any_namespace) {
    const xmlChar* const* a = element.attributes + 5 * i;
    return a[1] == nullptr || (any_namespace && a[2] != nullptr);
}

// Each value of the part `part` that an attribute of `element` gives: the first attribute
// that the value reads.
void read_attributes(const StreamElement& element, const Lookups& lookups, size_t part,
                     CodeValues& values) {
    const Lookups::Attributes& names = lookups.attributes[part];
    const auto& in_order = lookups.in_order[part];
    size_t next = 0;
    for (int i = 0; i < element.attribute_count; ++i) {
        const auto* name = reinterpret_cast<const char*>(element.attributes[5 * i]);
        const Lookups::Attributes::value_type* found = nullptr;
        if (next < in_order.size() && name[0] == in_order[next]->first[0] &&
            in_order[next]->first == name) {
            found = in_order[next];
        } else if (auto at = names.find(name); at != names.end()) {
            found = &*at;
        }
        if (found == nullptr)
            continue;
        next = found->second.order + 1;
        for (size_t v : found->second.values) {
            if (!values.values[v] && plain_attribute(element, i, lookups.values[v].any_namespace))
                values.values[v] = element.attribute_value(i);
        }
    }
}

// Whether `name` is `wanted` in no namespace, as an XPath name test without a prefix takes it.
bool plain_name(const StreamName& name, const std::string& wanted) {
    return name.uri == nullptr && name.prefix == nullptr && equal(name.localname, wanted);
}

} // namespace

std::string streamed_icn_code(const StreamElement& ref) {
    for (int i = 0; i < ref.attribute_count; ++i) {
        if (plain_attribute(ref, i, true) &&
            std::strcmp(reinterpret_cast<const char*>(ref.attributes[5 * i]),
                        ICN_REFERENCE_IDENT) == 0)
            return ref.attribute_value(i);
    }
    return NULL_TEXT;
}

void StreamedCodes::started(const StreamElement& element) {
    // Every name the lookups test is one in no namespace.
    if (pending_.empty() || element.name.uri != nullptr || element.name.prefix != nullptr)
        return;
    const std::string_view name(reinterpret_cast<const char*>(element.name.localname));
    for (size_t at = 0; at < pending_.size(); ++at) {
        Pending& p = pending_[at];
        const Lookups& lookups = lookups_of(p.kind);
        const size_t rel = element.depth - p.depth;
        // The first element on a part's path is the part; its attributes come before its
        // children in document order.
        auto ending = rel <= 2 ? lookups.ends.find(name) : lookups.ends.end();
        if (ending != lookups.ends.end()) {
            for (const Lookups::Ending& e : ending->second) {
                if (p.values.found[e.part] || e.path->steps() != rel ||
                    (rel == 2 && !plain_name(element.parent, e.path->first)))
                    continue;
                p.values.found[e.part] = true;
                p.open[e.part] = element.depth;
                if (e.part == ISSUE_PART)
                    p.values.older_issue = element.named(ISSUE.older);
                read_attributes(element, lookups, e.part, p.values);
            }
        }
        // A child of an open part holds the text of a value its attributes did not give.
        for (size_t part = 0; part < PART_COUNT; ++part) {
            if (p.open[part] == 0 || p.open[part] + 1 != element.depth)
                continue;
            auto child = lookups.children[part].find(name);
            if (child == lookups.children[part].end())
                continue;
            for (size_t v : child->second) {
                if (!p.values.values[v]) {
                    p.values.values[v].emplace();
                    captures_.push_back({at, v, element.depth});
                }
            }
        }
    }
}

void StreamedCodes::begin(const StreamElement& element, CodeKind kind, size_t slot) {
    doc_ = element.doc;
    Pending p{kind, element.depth, slot, {}, {}};
    p.values.values.resize(lookups_of(kind).values.size());
    pending_.push_back(std::move(p));
}

void StreamedCodes::append_text(const xmlChar* text, int length) {
    for (const Capture& c : captures_)
        pending_[c.pending].values.values[c.value]->append(reinterpret_cast<const char*>(text),
                                                           static_cast<size_t>(length));
}

void StreamedCodes::append_entity(const xmlChar* name) {
    // The text the tree gives its entity reference node: the content of the entity's nodes,
    // as parsed where the document first referred to it (none for an undeclared entity).
    XmlNode node(xmlNewReference(doc_, name));
    if (!node)
        throw std::bad_alloc();
    std::optional<std::string> content = node_content(node.get());
    if (!content)
        return;
    for (const Capture& c : captures_)
        *pending_[c.pending].values.values[c.value] += *content;
}

void StreamedCodes::close(size_t depth) {
    while (!captures_.empty() && captures_.back().depth == depth)
        captures_.pop_back();
    for (Pending& p : pending_) {
        for (size_t& open : p.open) {
            if (open == depth)
                open = 0;
        }
    }
}

} // namespace pellux
