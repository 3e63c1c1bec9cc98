/*
 * Writes an element tree as a flat string of bytes and rebuilds it from them. Packer walks the
 * tree depth first and appends each node's fields; Unpacker takes them off the front in the same
 * order, so a change to what one side writes needs the matching change in what the other reads. A
 * namespace pointer becomes a position among the declarations of the open elements, which is why
 * both sides handle an element's declarations before the names that use them. Packer returns false
 * for a tree it cannot express, while Unpacker throws on bytes it cannot read.
 */
#include "core/xml/packed_tree.hpp"

#include "core/base/varint.hpp"
#include "core/xml/saved_form.hpp"

#include <libxml/parserInternals.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace pellux {

namespace {

// Each node starts with its kind; numbers are varints; a text is its length and its bytes, an
// optional text (libxml2's null) a 0 or its length + 1.
enum Tag : char {
    ELEMENT = 'E',
    TEXT = 'T',
    UNESCAPED_TEXT = 'U', // text written as it stands (libxml2's xmlStringTextNoenc)
    CDATA = 'C',
    COMMENT = 'M',
    PI = 'P',
    ENTITY_REF = 'R',
};

void put_text(std::string& out, const xmlChar* text) {
    if (text == nullptr) {
        out += '\0';
        return;
    }
    size_t size = std::strlen(reinterpret_cast<const char*>(text));
    // The added 1 keeps null and empty apart: null is the number 0, "" is 1, and "ab" is 3
    // followed by its two bytes.
    append_varint(out, size + 1);
    out.append(reinterpret_cast<const char*>(text), size);
}

// The length of a sibling list, written ahead of its items because the packed form has no end
// marks.
template <typename List> size_t count(const List* first) {
    size_t n = 0;
    for (; first != nullptr; first = first->next)
        ++n;
    return n;
}

class Packer {
  public:
    explicit Packer(std::string& out) : out_(out) {}

    // Appends one node and what is below it. Text, CDATA and comments share the line and content
    // written after the switch; the kinds with a name return on their own. On false the output is
    // left half written, and pack_tree drops it.
    bool node(const xmlNode* node) {
        switch (node->type) {
        case XML_ELEMENT_NODE:
            return element(node);
        case XML_TEXT_NODE:
            // Whether text is written escaped does not show in its content, so the tag has to
            // carry it.
            out_ += written_unescaped(node) ? UNESCAPED_TEXT : TEXT;
            break;
        case XML_CDATA_SECTION_NODE:
            out_ += CDATA;
            break;
        case XML_COMMENT_NODE:
            out_ += COMMENT;
            break;
        case XML_PI_NODE:
            out_ += PI;
            append_varint(out_, node->line);
            put_text(out_, node->name);
            put_text(out_, node->content);
            return true;
        case XML_ENTITY_REF_NODE:
            out_ += ENTITY_REF;
            append_varint(out_, node->line);
            put_text(out_, node->name);
            return true;
        default:
            return false;
        }
        append_varint(out_, node->line);
        put_text(out_, node->content);
        return true;
    }

  private:
    bool element(const xmlNode* node) {
        out_ += ELEMENT;
        append_varint(out_, node->line);
        put_text(out_, node->name);
        // Pushed before any namespace is looked up, since an element's own name and attributes may
        // use what it declares itself.
        open_.push_back(node);
        append_varint(out_, count(node->nsDef));
        for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
            put_text(out_, ns->prefix);
            put_text(out_, ns->href);
        }
        // From here on a failure skips the remaining loops instead of returning, so that pop_back
        // still runs and open_ stays in step with the walk.
        bool packed = put_namespace(node->ns);
        append_varint(out_, count(node->properties));
        for (const xmlAttr* attr = node->properties; packed && attr != nullptr; attr = attr->next) {
            put_text(out_, attr->name);
            packed = put_namespace(attr->ns);
            append_varint(out_, count(attr->children));
            // The pieces of a value are packed as nodes of their own, which keeps entity
            // references as references; a piece of another kind fails the whole tree.
            for (const xmlNode* part = attr->children; packed && part != nullptr; part = part->next)
                packed = (part->type == XML_TEXT_NODE || part->type == XML_ENTITY_REF_NODE) &&
                         this->node(part);
        }
        append_varint(out_, count(node->children));
        for (const xmlNode* child = node->children; packed && child != nullptr; child = child->next)
            packed = this->node(child);
        open_.pop_back();
        return packed;
    }

    // A namespace as the element `up` levels above the innermost open one (0: that one) and
    // its place among that element's declarations, each + 1; 0 for none.
    bool put_namespace(const xmlNs* ns) {
        if (ns == nullptr) {
            out_ += '\0';
            return true;
        }
        // Declarations are matched by address, not by prefix or URI, so two equal ones on
        // different elements stay distinct. The second declaration of the parent element is
        // written as 2, 2.
        for (size_t up = 0; up < open_.size(); ++up) {
            size_t place = 0;
            for (const xmlNs* def = open_[open_.size() - 1 - up]->nsDef; def != nullptr;
                 def = def->next, ++place) {
                if (def == ns) {
                    append_varint(out_, up + 1);
                    append_varint(out_, place + 1);
                    return true;
                }
            }
        }
        // Reached when the namespace is declared outside the packed tree, where no position can
        // name it.
        return false;
    }

    std::string& out_;
    std::vector<const xmlNode*> open_; // the element being packed and its ancestors
};

// Rebuilds the tree from the front of the bytes. An element is attached to root_ or to its parent
// before its contents are read, so an exception thrown midway frees all that was linked so far.
class Unpacker {
  public:
    explicit Unpacker(std::string_view in) : in_(in) {}

    // The next node, already linked as the last child of `parent` (null for the root).
    xmlNode* node(xmlNode* parent) {
        char tag = byte();
        if (tag == ELEMENT)
            return element(parent);
        auto line = static_cast<unsigned short>(number());
        xmlNode* made = nullptr;
        if (tag == PI) {
            std::optional<std::string> name = text();
            std::optional<std::string> content = text();
            if (!name)
                throw std::invalid_argument("a packed tree's processing instruction has no name");
            made = xmlNewPI(to_xml(*name), content ? to_xml(*content) : nullptr);
        } else if (tag == ENTITY_REF) {
            std::optional<std::string> name = text();
            if (!name)
                throw std::invalid_argument("a packed tree's entity reference has no name");
            made = xmlNewReference(nullptr, to_xml(*name));
        } else {
            std::optional<std::string> content = text();
            const xmlChar* at = content ? to_xml(*content) : nullptr;
            switch (tag) {
            case TEXT:
            case UNESCAPED_TEXT:
                made = xmlNewText(at);
                // libxml2 recognises such text by the address of this shared name, so the pointer
                // itself is set and not a copy.
                if (made != nullptr && tag == UNESCAPED_TEXT)
                    made->name = xmlStringTextNoenc;
                break;
            case CDATA:
                made =
                    xmlNewCDataBlock(nullptr, at, content ? static_cast<int>(content->size()) : 0);
                break;
            case COMMENT:
                made = xmlNewComment(at);
                break;
            default:
                throw std::invalid_argument("not a packed tree");
            }
        }
        // Until link runs, nothing owns the new node, so no step between this test and link may
        // throw.
        if (made == nullptr)
            throw std::bad_alloc();
        made->line = line;
        link(parent, made);
        return made;
    }

    bool done() const { return in_.empty(); }
    XmlNode take_root() { return std::move(root_); }

  private:
    static const xmlChar* to_xml(const std::string& text) {
        return reinterpret_cast<const xmlChar*>(text.c_str());
    }

    // Appends `child` to `parent`'s children as it is: xmlAddChild would merge text with text.
    static void link(xmlNode* parent, xmlNode* child) {
        // An unlinked node would have no owner; unpack_tree rules this out by accepting nothing
        // but an element at the front, and elements without a parent go to root_ instead.
        if (parent == nullptr)
            return;
        child->parent = parent;
        if (parent->children == nullptr) {
            parent->children = child;
        } else {
            child->prev = parent->last;
            parent->last->next = child;
        }
        parent->last = child;
    }

    xmlNode* element(xmlNode* parent) {
        auto line = static_cast<unsigned short>(number());
        std::optional<std::string> name = text();
        if (!name)
            throw std::invalid_argument("a packed tree's element has no name");
        xmlNode* made = xmlNewNode(nullptr, to_xml(*name));
        if (made == nullptr)
            throw std::bad_alloc();
        // The link to the parent is needed this early also because namespace_of climbs through it.
        if (parent == nullptr)
            root_.reset(made);
        else
            link(parent, made);
        made->line = line;
        // Points at the slot for the next declaration, so that they are appended in packed order;
        // namespace_of counts along this list.
        xmlNs** tail = &made->nsDef;
        for (size_t n = number(); n > 0; --n) {
            std::optional<std::string> prefix = text();
            std::optional<std::string> href = text();
            // Made here rather than by xmlNewNs, which declares no prefix "xml" of its own;
            // freed with the element, as every declaration is.
            auto* ns = static_cast<xmlNs*>(xmlMalloc(sizeof(xmlNs)));
            if (ns == nullptr)
                throw std::bad_alloc();
            // Zeroed so that the list ends here and both strings are null until they are copied:
            // the declaration is already in the list when a failed copy throws, and is freed with
            // the element.
            std::memset(ns, 0, sizeof(xmlNs));
            ns->type = XML_LOCAL_NAMESPACE;
            *tail = ns;
            tail = &ns->next;
            ns->prefix = prefix ? xmlStrdup(to_xml(*prefix)) : nullptr;
            ns->href = href ? xmlStrdup(to_xml(*href)) : nullptr;
            if ((prefix && ns->prefix == nullptr) || (href && ns->href == nullptr))
                throw std::bad_alloc();
        }
        // Read after the whole declaration list, as the element may be in a namespace that it
        // declares itself.
        made->ns = namespace_of(made);
        for (size_t n = number(); n > 0; --n) {
            std::optional<std::string> attr_name = text();
            if (!attr_name)
                throw std::invalid_argument("a packed tree's attribute has no name");
            xmlNs* ns = namespace_of(made);
            // Made without a value, so that it starts with no children and gets exactly the packed
            // pieces.
            xmlAttr* attr = xmlNewNsProp(made, ns, to_xml(*attr_name), nullptr);
            if (attr == nullptr)
                throw std::bad_alloc();
            // The attribute passes for a node here because xmlAttr and xmlNode begin with the same
            // fields, among them the child pointers that link sets.
            for (size_t parts = number(); parts > 0; --parts)
                node(reinterpret_cast<xmlNode*>(attr));
        }
        // The results can be ignored, since each call links its node to `made`.
        for (size_t n = number(); n > 0; --n)
            node(made);
        return made;
    }

    // The namespace the next bytes name, seen from `element`.
    xmlNs* namespace_of(xmlNode* element) {
        size_t up = number();
        if (up == 0)
            return nullptr;
        size_t place = number();
        xmlNode* holder = element;
        // Both numbers are one more than the steps to take: 2, 2 climbs once to the parent and
        // then moves once along its list, to the second declaration. Running off either end leaves
        // null, which throws.
        for (; holder != nullptr && up > 1; --up)
            holder = holder->parent;
        xmlNs* ns = holder != nullptr ? holder->nsDef : nullptr;
        for (; ns != nullptr && place > 1; --place)
            ns = ns->next;
        if (ns == nullptr)
            throw std::invalid_argument("a packed tree names a namespace it does not declare");
        return ns;
    }

    char byte() {
        if (in_.empty())
            throw std::invalid_argument("a packed tree ends early");
        char c = in_.front();
        in_.remove_prefix(1);
        return c;
    }

    size_t number() {
        size_t n = 0;
        for (unsigned shift = 0;; shift += 7) {
            auto c = static_cast<unsigned char>(byte());
            // A tenth byte is still read at shift 63; an eleventh would shift by 70, more than a
            // 64-bit size_t has bits, which is undefined.
            if (shift >= 64)
                throw std::invalid_argument("a packed tree's number is too large");
            // Seven bits a byte, lowest first, with the high bit set while more follow: 0xAC 0x02
            // is 44 + (2 << 7) = 300.
            n |= static_cast<size_t>(c & 0x7f) << shift;
            if ((c & 0x80) == 0)
                return n;
        }
    }

    std::optional<std::string> text() {
        size_t size = number();
        if (size == 0)
            return std::nullopt;
        // Checked by hand because substr would quietly return a shorter text. The size is at least
        // 1 here, so the subtraction cannot wrap.
        if (size - 1 > in_.size())
            throw std::invalid_argument("a packed tree ends early");
        std::string out(in_.substr(0, size - 1));
        in_.remove_prefix(size - 1);
        return out;
    }

    // The bytes still to be read, a view into the caller's buffer, which must outlive the
    // Unpacker.
    std::string_view in_;
    XmlNode root_; // the first element, which holds every node made after it
};

} // namespace

std::optional<std::string> pack_tree(const xmlNode* root) {
    std::string out;
    if (root == nullptr || root->type != XML_ELEMENT_NODE || !Packer(out).node(root))
        return std::nullopt;
    return out;
}

XmlNode unpack_tree(std::string_view packed) {
    // Only an element can be the root: what else is made is linked to an element.
    if (packed.empty() || packed.front() != ELEMENT)
        throw std::invalid_argument("not a packed tree");
    Unpacker unpacker(packed);
    unpacker.node(nullptr);
    // One root element has to use up all the bytes; anything left over after it is refused, and
    // the tree built so far is freed with the Unpacker.
    if (!unpacker.done())
        throw std::invalid_argument("not a packed tree");
    return unpacker.take_root();
}

} // namespace pellux
