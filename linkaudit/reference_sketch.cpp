/*
 * Records one XML reference from parser events, or from a built subtree, as flat arrays in
 * document order, then answers name, path and text lookups by arithmetic on array positions. An
 * element's descendants are the numbers from its own up to its end, and its text is one slice of a
 * shared string, so both ranges are complete only once the element has been closed. A lookup the
 * arrays cannot settle sets a sticky flag instead of failing, so results count only while
 * refused() is false. clear() resets arrays and flag together before the next reference.
 */
#include "linkaudit/reference_sketch.hpp"

#include "core/csdb/element_names.hpp"
#include "core/xml/attribute_value.hpp"
#include "core/xml/xml_handles.hpp"

#include <cstring>
#include <memory>
#include <new>

namespace pellux::linkaudit {
namespace {

// Whether position a comes before position b in document order: an element before its
// attributes, those in their order, and all of them before the element's children.
bool before(SketchNode a, SketchNode b) {
    // Numbers are given in order of opening, so comparing them compares document order. Attribute
    // 0 is the element itself, hence {3,0} comes before {3,2}, and both before {4,0}.
    return a.element != b.element ? a.element < b.element : a.attribute < b.attribute;
}

// The values of a kind's code table (core/csdb/codes.hpp) as lookups the sketch answers:
// null for a value read as get_prop reads it.
struct ValueLookups {
    explicit ValueLookups(CodeKind kind) {
        for (const ValueLookup& value : code_table(kind).values)
            lookups.push_back(
                value.any_namespace ? nullptr : std::make_unique<XPathExpr>(value.lookup.c_str()));
    }
    // Entry i belongs to value i of the kind's table, null entries included; code_parts walks both
    // with one index.
    std::vector<std::unique_ptr<XPathExpr>> lookups;
};

// With no namespace set on a tree node, a colon in its name is the mark of a prefix that was never
// declared.
bool has_colon(const xmlChar* name) {
    return std::strchr(reinterpret_cast<const char*>(name), ':') != nullptr;
}

} // namespace

// The returned pointer stays good until clear(): a deque does not move its strings when it grows
// at the end, whereas a vector would move short strings along with their characters.
const xmlChar* ReferenceSketch::kept(std::string name) {
    names_.push_back(std::move(name));
    return reinterpret_cast<const xmlChar*>(names_.back().c_str());
}

void ReferenceSketch::open_element(const xmlChar* name, bool in_no_namespace,
                                   uint32_t first_attribute) {
    auto number = static_cast<uint32_t>(elements_.size());
    auto text = static_cast<uint32_t>(text_.size());
    const char* n = reinterpret_cast<const char*>(name);
    // The attributes must already be in attributes_, since their range is closed here at its
    // current size. The end and the text end start as those of an empty element and are corrected
    // by end().
    elements_.push_back({{n, std::strlen(n)},
                         in_no_namespace,
                         number + 1,
                         first_attribute,
                         static_cast<uint32_t>(attributes_.size()),
                         text,
                         text});
    open_.push_back(number);
}

void ReferenceSketch::add_attribute(const xmlChar* name, bool prefixed, bool in_namespace,
                                    std::string_view value) {
    // Values are held as offsets because values_ may reallocate while it grows, which would leave
    // pointers into it dangling.
    auto begin = static_cast<uint32_t>(values_.size());
    values_ += value;
    const char* n = reinterpret_cast<const char*>(name);
    attributes_.push_back({{n, std::strlen(n)},
                           prefixed,
                           in_namespace,
                           begin,
                           static_cast<uint32_t>(values_.size())});
}

void ReferenceSketch::start(const StreamElement& element) {
    auto first_attribute = static_cast<uint32_t>(attributes_.size());
    for (int i = 0; i < element.attribute_count; ++i) {
        // The parser passes five pointers per attribute: local name, prefix, namespace URI, start
        // of the value and its end. The value has no terminating zero, so its length is the
        // distance between the last two.
        const xmlChar* const* a = element.attributes + 5 * i;
        if (element.attribute_copied(i))
            add_attribute(a[0], a[1] != nullptr, a[2] != nullptr, element.attribute_value(i));
        else
            add_attribute(a[0], a[1] != nullptr, a[2] != nullptr,
                          {reinterpret_cast<const char*>(a[3]), static_cast<size_t>(a[4] - a[3])});
    }
    const StreamName& name = element.name;
    // A prefix the document never declared is part of the tree's name.
    const xmlChar* tree_name = name.localname;
    if (name.prefix != nullptr && name.uri == nullptr)
        tree_name = kept(std::string(reinterpret_cast<const char*>(name.prefix)) + ":" +
                         reinterpret_cast<const char*>(name.localname));
    // A name without an undeclared prefix is stored as the parser's own pointer, not copied, so
    // that string must outlive its use in the sketch.
    open_element(tree_name, name.prefix == nullptr && name.uri == nullptr, first_attribute);
}

void ReferenceSketch::end() {
    Element& closed = elements_[open_.back()];
    // If element 0 holds 1 and 3, and 1 holds 2, then 1 ends at 3 and 0 at 4. An element must be
    // open here, as open_.back() has no check.
    closed.end = static_cast<uint32_t>(elements_.size());
    closed.text_end = static_cast<uint32_t>(text_.size());
    open_.pop_back();
}

void ReferenceSketch::text(const xmlChar* text, int length) {
    // Appending once serves the open ancestors too: their text ranges began earlier and will end
    // later, so they take in these bytes.
    text_.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

void ReferenceSketch::entity(const xmlChar* name, xmlDoc* doc) {
    others_.emplace_back(open_.back(), reinterpret_cast<const char*>(name));
    // The text of the reference node the tree builder makes, whose entity the document
    // declares: what the text of the element around it takes.
    XmlNode reference(xmlNewReference(doc, name));
    if (!reference)
        throw std::bad_alloc();
    // Only the entity's name and its text are recorded; no elements are opened for what it
    // contains.
    if (std::optional<std::string> content = node_content(reference.get()))
        text_ += *content;
}

void ReferenceSketch::instruction(const xmlChar* target) {
    // The instruction's content is not added to text_, because an element's string value in XPath
    // leaves it out.
    others_.emplace_back(open_.back(), reinterpret_cast<const char*>(target));
}

void ReferenceSketch::add_node(const xmlNode* node) {
    switch (node->type) {
    case XML_ELEMENT_NODE: {
        auto first_attribute = static_cast<uint32_t>(attributes_.size());
        // The order is that of the stream: attributes first, then the element, its children and
        // its end. Names are copied because the tree they come from may be freed before the sketch
        // is read.
        for (const xmlAttr* a = node->properties; a != nullptr; a = a->next)
            add_attribute(kept(reinterpret_cast<const char*>(a->name)),
                          a->ns != nullptr || has_colon(a->name), a->ns != nullptr,
                          attribute_value(a).value_or(std::string()));
        open_element(kept(node_name(node)), node->ns == nullptr && !has_colon(node->name),
                     first_attribute);
        for (const xmlNode* c = node->children; c != nullptr; c = c->next)
            add_node(c);
        end();
        return;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        if (node->content != nullptr)
            text_ += reinterpret_cast<const char*>(node->content);
        return;
    case XML_ENTITY_REF_NODE:
        // The children of an entity reference are not walked; its text is taken whole from
        // node_content.
        others_.emplace_back(open_.back(), node_name(node));
        if (std::optional<std::string> content = node_content(node))
            text_ += *content;
        return;
    case XML_PI_NODE:
        others_.emplace_back(open_.back(), node_name(node));
        return;
    default:
        // Comments: no lookup takes them.
        return;
    }
}

void ReferenceSketch::add_subtree(const xmlNode* root) {
    // The siblings of `root` are not visited. Where `root` is an entity reference or an
    // instruction, an element must be open to hold its name.
    add_node(root);
}

void ReferenceSketch::clear() {
    elements_.clear();
    attributes_.clear();
    values_.clear();
    text_.clear();
    open_.clear();
    // Names in elements_ and attributes_ may point into these strings, so the three have to be
    // emptied together.
    names_.clear();
    others_.clear();
    refused_ = false;
}

bool ReferenceSketch::has_child_element(Node node) const {
    // node.element is the number plus 1, which is also the end of a childless element: element 4
    // alone gives 5 > 5, false, and with one child 6 > 5, true.
    return node.element != 0 && node.attribute == 0 && at(node).end > node.element;
}

bool ReferenceSketch::xpath_named(uint32_t index, std::string_view name) const {
    // An unprefixed name in XPath 1.0 matches only names in no namespace, so an element under a
    // default namespace does not match.
    const Element& e = elements_[index];
    return e.in_no_namespace && e.name == name;
}

// Depth first with backtracking: for a/b, an a without a b is passed over and the next a is tried,
// so the match returned is the first in document order.
ReferenceSketch::Node ReferenceSketch::first_on_path(uint32_t from, const XPathExpr::Term& term,
                                                     size_t step) const {
    const Element& parent = elements_[from];
    const std::string& name = term.steps[step];
    bool last = step + 1 == term.steps.size();
    if (last && term.ends_in_attribute) {
        // An attribute in no namespace (libxml2's rule: or in one without a prefix, which
        // attributes never are); a prefix the document never declared keeps it in the name.
        for (uint32_t a = parent.attributes; a < parent.attributes_end; ++a) {
            // The attribute's number counts from its element's first one: with attributes starting
            // at 7, a match at 8 gives attribute 2.
            if (!attributes_[a].prefixed && attributes_[a].name == name)
                return {from + 1, a - parent.attributes + 1};
        }
        return {};
    }
    // Stepping to a child's end skips its whole subtree and lands on the next sibling.
    for (uint32_t c = from + 1; c < parent.end; c = elements_[c].end) {
        if (!xpath_named(c, name))
            continue;
        if (last)
            return element(c);
        if (Node found = first_on_path(c, term, step + 1); found != Node{})
            return found;
    }
    return {};
}

ReferenceSketch::Node ReferenceSketch::first_of_term(Node context,
                                                     const XPathExpr::Term& term) const {
    using Kind = XPathExpr::Term::Kind;
    uint32_t from = context.element - 1;
    switch (term.kind) {
    case Kind::PATH:
        return first_on_path(from, term, 0);
    case Kind::SELF:
        return xpath_named(from, term.name) ? context : Node{};
    case Kind::DESCENDANT:
        // Numbers between an element and its end are its descendants at any depth, so no recursion
        // is needed; the context itself is left out.
        for (uint32_t c = from + 1; c < elements_[from].end; ++c) {
            if (xpath_named(c, term.name))
                return element(c);
        }
        return {};
    case Kind::DOCUMENT_ELEMENT:
    case Kind::DOCUMENT_ATTRIBUTE:
        break;
    }
    // Terms over the whole document reach beyond the reference, so they are refused, not reported
    // as absent.
    refused_ = true;
    return {};
}

ReferenceSketch::Node ReferenceSketch::first(Node context, const XPathExpr& expr) const {
    // Tested before the refusals, so looking below a part that was not found gives none without
    // spoiling the sketch's other answers.
    if (context == Node{})
        return {};
    if (context.attribute != 0 || expr.plain() == nullptr) {
        refused_ = true;
        return {};
    }
    Node best;
    for (const XPathExpr::Term& term : expr.plain()->terms) {
        Node found = first_of_term(context, term);
        // A union yields the earliest match, not that of the first term: {6,0} from one term loses
        // to {3,0} from a later one. A refused term does not stop the loop, so a node may be
        // returned although refused_ is set.
        if (found != Node{} && (best == Node{} || before(found, best)))
            best = found;
    }
    return best;
}

std::optional<std::string> ReferenceSketch::text(Node context, const XPathExpr& expr) const {
    Node found = first(context, expr);
    if (found == Node{})
        return std::nullopt;
    const Element& e = at(found);
    if (found.attribute != 0) {
        const Attribute& a = attributes_[e.attributes + found.attribute - 1];
        return values_.substr(a.value, a.value_end - a.value);
    }
    // An element that is found but has no text gives an empty string; nullopt means that nothing
    // was found.
    return text_.substr(e.text, e.text_end - e.text);
}

ReferenceSketch::Node ReferenceSketch::child(Node parent, const char* name) const {
    if (parent == Node{})
        return {};
    // The tree's text and comments are named "text" and "comment".
    if (parent.attribute != 0 || std::strcmp(name, "text") == 0 ||
        std::strcmp(name, "comment") == 0) {
        refused_ = true;
        return {};
    }
    uint32_t from = parent.element - 1;
    const std::string_view wanted(name);
    // Another node of that name would be the tree's answer where it comes first.
    for (const auto& [holder, other] : others_) {
        // others_ keeps no position among the siblings, so a name clash is refused even where the
        // element would come first.
        if (holder == from && other == wanted) {
            refused_ = true;
            return {};
        }
    }
    for (uint32_t c = from + 1; c < elements_[from].end; c = elements_[c].end) {
        // Namespaces are ignored here, unlike in xpath_named.
        if (elements_[c].name == wanted)
            return element(c);
    }
    return {};
}

std::optional<std::string> ReferenceSketch::prop(Node node, const char* name) const {
    if (node == Node{} || node.attribute != 0)
        return std::nullopt;
    const Element& e = at(node);
    const std::string_view wanted(name);
    // Whatever its namespace, as xmlHasProp takes it; a prefix the document never declared
    // stays part of the name.
    for (uint32_t a = e.attributes; a < e.attributes_end; ++a) {
        const Attribute& attribute = attributes_[a];
        // The first match in attribute order wins, so a declared x:type standing before a plain
        // type supplies the value.
        if ((!attribute.prefixed || attribute.in_namespace) && attribute.name == wanted)
            return values_.substr(attribute.value, attribute.value_end - attribute.value);
    }
    return std::nullopt;
}

CodeParts ReferenceSketch::code_parts(CodeKind kind, Node ident) const {
    // The parts where dm_code_parts and pm_code_parts find them in an identification.
    static const XPathExpr dm_extension(DATA_MODULE_NAMES.extension_lookup);
    static const XPathExpr dm_code(DATA_MODULE_NAMES.code_lookup);
    static const XPathExpr pm_code(PUB_MODULE_NAMES.code_lookup);
    static const XPathExpr issue(ISSUE_LOOKUP);
    static const ValueLookups dm_values(CodeKind::DATA_MODULE), pm_values(CodeKind::PUB_MODULE);
    const bool dm = kind == CodeKind::DATA_MODULE;
    // Parts not found stay none, and the lookups below then give nullopt for their values.
    Node found[PART_COUNT] = {};
    if (ident != Node{}) {
        found[EXTENSION_PART] =
            dm ? first(ident, dm_extension) : child(ident, PUB_MODULE_NAMES.extension.current);
        found[CODE_PART] = first(ident, dm ? dm_code : pm_code);
        found[ISSUE_PART] = first(ident, issue);
        found[LANGUAGE_PART] = child(ident, LANGUAGE);
    }
    CodeValues read;
    for (size_t p = 0; p < PART_COUNT; ++p)
        read.found[p] = found[p] != Node{};
    read.older_issue = is(found[ISSUE_PART], ISSUE.older);
    const std::vector<ValueLookup>& table = code_table(kind).values;
    const ValueLookups& lookups = dm ? dm_values : pm_values;
    read.values.reserve(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        Node holder = found[table[i].part];
        // A null lookup marks a value read by attribute name whatever its namespace. Missing
        // values are pushed as well, so read.values stays aligned with the table.
        read.values.push_back(lookups.lookups[i] ? text(holder, *lookups.lookups[i])
                                                 : prop(holder, table[i].lookup.c_str()));
    }
    return code_parts_of(kind, read);
}

bool ReferenceSketch::is(Node node, const char* name) const {
    // The name is compared without regard to namespace; none and attributes give false, so callers
    // need not test first.
    return node != Node{} && node.attribute == 0 && at(node).name == name;
}

} // namespace pellux::linkaudit
