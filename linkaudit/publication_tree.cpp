#include "linkaudit/publication_tree.hpp"

#include "core/base/varint.hpp"
#include "core/csdb/element_names.hpp"
#include "core/xml/element_lines.hpp"
#include "core/xml/xpath.hpp"
#include "linkaudit/item_form.hpp"
#include "linkaudit/update.hpp"
#include "linkaudit/vocabulary.hpp"

#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

namespace pellux::linkaudit {
namespace {

// The text of a title element: its element children's texts joined by " - " (a dmTitle's
// techName and infoName), or its own text.
std::string title_text(const xmlNode* title) {
    if (title == nullptr)
        return {};
    std::string text;
    bool parts = false;
    for (const xmlNode* child = title->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        std::string part = node_content(child).value_or("");
        if (part.empty())
            continue;
        text += (parts ? " - " : "") + part;
        parts = true;
    }
    return parts ? text : node_content(title).value_or("");
}

// Whether putting the item `source` in the place of `current` would change it: their forms
// differ, or, where a form cannot tell (an entity reference, say), their texts.
bool differs(const ItemView& current, const ItemView& source) {
    if (current.form && source.form)
        return *current.form != *source.form;
    return current.text != source.text;
}

ItemViews views_of(const AddressItems& items) {
    ItemForms forms = item_forms_by_slot(items, Likeness::IGNORING_INDENTATION);
    ItemViews views;
    for (size_t slot = 0; slot < items.size(); ++slot) {
        if (items[slot] == nullptr)
            continue;
        views[slot] = {true, std::move(forms[slot]), node_content(items[slot])};
    }
    return views;
}

class TreeReader {
  public:
    TreeReader(const ElementLines& lines, const Registry& registry, const CheckerSettings& settings,
               const std::vector<EntryItems>* items)
        : lines_(lines), registry_(registry), settings_(settings), items_(items) {}

    // What an entry holds of its child `part` (a title, a reference); false for anything else.
    bool take(xmlNode* part, TreeEntry& entry) const {
        if (PUB_MODULE_ENTRY_TITLE.name(part)) {
            entry.title = node_content(part).value_or("");
            return true;
        }
        std::optional<TreeReference> ref = reference(part);
        if (ref)
            entry.references.push_back(std::move(*ref));
        return ref.has_value();
    }

    // The entries below `parent`, in document order, each with its own.
    std::vector<TreeEntry> entries_of(xmlNode* parent) const {
        std::vector<TreeEntry> entries;
        for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
            if (!PUB_MODULE_ENTRY.name(child))
                continue;
            TreeEntry entry;
            for (xmlNode* part = child->children; part != nullptr; part = part->next)
                take(part, entry);
            entry.entries = entries_of(child);
            entries.push_back(std::move(entry));
        }
        return entries;
    }

  private:
    // The reference `node` as the tree shows it; nullopt for an element that is no
    // reference the run checks.
    std::optional<TreeReference> reference(xmlNode* node) const {
        if (node->type != XML_ELEMENT_NODE)
            return std::nullopt;
        ReferenceIdentity id = identify_reference(node);
        if (id.kind == Kind::NONE ||
            (id.kind == Kind::EXTERNAL_PUB && !settings_.check_external_pubs))
            return std::nullopt;
        TreeReference ref;
        ref.kind = id.kind;
        ref.code = id.bare;
        ref.line = element_line(node, lines_);
        AddressItems items = reference_items(id.kind, node);
        ref.title = title_text(items[1]);
        judge(id, items, ref);
        return ref;
    }

    // Follows what -u does: every matching entry in registry order puts its items in the
    // places of the items the reference has (removing those it lacks, adding none), so the
    // last match decides what each item becomes (each copies from the address written in the
    // reference's own vocabulary).
    void judge(const ReferenceIdentity& id, const AddressItems& items, TreeReference& ref) const {
        ItemViews original = views_of(items);
        ItemViews current = original;
        std::array<bool, 5> changed{};
        bool found = false;
        for (size_t at = registry_.find(id.kind, id.switches, id.code, 0); at != Registry::NPOS;
             at = registry_.find(id.kind, id.switches, id.code, at + 1)) {
            found = true;
            std::optional<ItemViews> source = source_views(id, at);
            if (!source)
                continue; // registered without its items: nothing to compare
            for (size_t slot = 0; slot < current.size(); ++slot) {
                if (!current[slot].present)
                    continue;
                if (!(*source)[slot].present || differs(current[slot], (*source)[slot]))
                    changed[slot] = true;
                current[slot] = (*source)[slot];
            }
        }
        if (!found) {
            ref.state = EntryState::MISSING;
            return;
        }
        // An item changed by one match and put back by a later one is as it was: compare the
        // last state with the first.
        for (size_t slot = 0; slot < original.size(); ++slot) {
            if (!changed[slot] || !original[slot].present)
                continue;
            if (current[slot].present && !differs(original[slot], current[slot]))
                continue;
            (slot == 0 ? ref.stale_date : ref.stale_title) = true;
        }
        ref.state = ref.stale_date || ref.stale_title ? EntryState::STALE : EntryState::VALID;
    }

    // The items of the entry at `at` as the update of a reference `id` copies them: in the
    // reference's vocabulary. Nullopt for an entry registered without them.
    std::optional<ItemViews> source_views(const ReferenceIdentity& id, size_t at) const {
        if (items_ != nullptr) {
            const EntryItems& entry = (*items_)[at];
            if (!entry.held())
                return std::nullopt;
            return entry.views(id.vocabulary);
        }
        XmlNode address = registry_.copy(at);
        if (!address)
            return std::nullopt;
        if (registry_.vocabulary(at) != id.vocabulary) {
            if (XmlNode translated = translated_address(id.kind, address.get()))
                return views_of(source_items(id.kind, translated.get()));
        }
        return views_of(source_items(id.kind, address.get()));
    }

    const ElementLines& lines_;
    const Registry& registry_;
    const CheckerSettings& settings_;
    const std::vector<EntryItems>* items_;
};

// What publication_tree takes from the tree, taken as the stream passes: the elements on the
// way to the title and the entries are followed by their depths (the stream shows no end of
// an element it builds), and only the title, the entries' titles and the references below
// them are built.
class PublicationStream final : public StreamReading {
  public:
    PublicationStream(const Registry& registry, const CheckerSettings& settings,
                      const std::vector<EntryItems>* items)
        : reader_(lines_, registry, settings, items) {}

    ElementLines* lines() { return &lines_; }

    Build started(const StreamElement& element) override {
        if (element.node != nullptr)
            return Build::NONE; // inside a subtree, which is taken whole
        while (open_.size() >= element.depth)
            close();
        const Open parent = open_.empty() ? Open{} : open_.back();
        Open open;
        if (element.depth == 1) {
            publication_ = tree_named(element, PUB_MODULE_ROOT);
            open = {Role::ROOT, ALL_TITLE_PATHS};
        } else {
            // The steps of the title's lookup, XPath name tests each.
            const size_t step = element.depth - 2;
            for (size_t path = 0; path < std::size(PUB_MODULE_TITLE_STEPS); ++path) {
                const auto& steps = PUB_MODULE_TITLE_STEPS[path];
                if ((parent.title_paths & (1u << path)) == 0 || step >= steps.size() ||
                    steps[step] == nullptr || !element.named(steps[step]))
                    continue;
                if (step + 1 < steps.size() && steps[step + 1] != nullptr)
                    open.title_paths |= 1u << path;
                else if (!title_seen_)
                    open.role = Role::TITLE;
            }
            if (open.role == Role::TITLE)
                title_seen_ = true;
            else if (parent.role == Role::ROOT && !content_seen_ &&
                     named(element, PUB_MODULE_CONTENT))
                open.role = Role::CONTENT;
            else if ((parent.role == Role::CONTENT || parent.role == Role::ENTRY) &&
                     tree_named(element, PUB_MODULE_ENTRY))
                open.role = Role::ENTRY;
            else if (parent.role == Role::ENTRY &&
                     (tree_named(element, PUB_MODULE_ENTRY_TITLE) ||
                      tree_named(element, DATA_MODULE_NAMES.reference) ||
                      tree_named(element, PUB_MODULE_NAMES.reference) ||
                      element.name.tree_named(EXTERNAL_PUB_NAMES.reference)))
                open.role = Role::PART;
            if (open.role == Role::CONTENT)
                content_seen_ = true;
            if (open.role == Role::ENTRY)
                entries_.emplace_back();
        }
        open_.push_back(open);
        return open.role == Role::TITLE || open.role == Role::PART ? Build::SUBTREE : Build::NONE;
    }

    void built(xmlNode* root) override {
        if (open_.back().role == Role::TITLE)
            tree_.title = node_content(root).value_or("");
        else
            reader_.take(root, entries_.back());
    }

    // The tree, once the document was read whole; nullopt for a document that is no
    // publication module.
    std::optional<PublicationTree> finish(const std::string& path) {
        while (!open_.empty())
            close();
        if (!publication_)
            return std::nullopt;
        tree_.path = path;
        return std::move(tree_);
    }

  private:
    enum class Role { OTHER, ROOT, TITLE, CONTENT, ENTRY, PART };
    static constexpr unsigned ALL_TITLE_PATHS = (1u << std::size(PUB_MODULE_TITLE_STEPS)) - 1;
    struct Open {
        Role role = Role::OTHER;
        unsigned title_paths = 0; // the title's lookup paths it lies on (bits)
    };

    // The innermost open element has ended.
    void close() {
        if (open_.back().role == Role::ENTRY) {
            TreeEntry entry = std::move(entries_.back());
            entries_.pop_back();
            (entries_.empty() ? tree_.entries : entries_.back().entries)
                .push_back(std::move(entry));
        }
        open_.pop_back();
    }

    ElementLines lines_;
    TreeReader reader_;
    std::vector<Open> open_;         // the open elements outside the subtrees, by depth
    std::vector<TreeEntry> entries_; // the open entries, innermost last
    PublicationTree tree_;
    bool publication_ = false;
    bool content_seen_ = false;
    bool title_seen_ = false;
};

} // namespace

StreamedTree stream_publication_tree(
    const std::string& path, const Registry& registry, const CheckerSettings& settings,
    const std::vector<EntryItems>* items,
    const std::function<Expected<StreamOutcome>(StreamReading&, ElementLines*)>& read) {
    PublicationStream stream(registry, settings, items);
    Expected<StreamOutcome> outcome = read(stream, stream.lines());
    StreamedTree streamed;
    if (outcome && *outcome == StreamOutcome::USE_TREE)
        streamed.use_tree = true;
    else if (outcome)
        streamed.tree = stream.finish(path);
    return streamed;
}

bool publication_candidate(const std::string& path, const std::set<std::string>& sources) {
    if (path == "-")
        return false;
    size_t slash = path.rfind('/');
    std::string_view name(path.c_str() + (slash == std::string::npos ? 0 : slash + 1));
    return name.starts_with("PMC-") || name.starts_with("PME-") || sources.count(path) > 0;
}

bool is_publication_module(xmlDoc* doc) {
    xmlNode* root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    return PUB_MODULE_ROOT.name(root);
}

namespace {

// A view's bits in EntryItems' bytes, before its form and text (each a size and its bytes).
enum : unsigned char {
    PRESENT = 1,
    FORM = 2,      // it has a form
    TEXT = 4,      // it has a text
    SAME_FORM = 8, // the form is that of the same slot in the first vocabulary, not repeated
    SAME_TEXT = 16,
};

void pack(std::string& out, const std::optional<std::string>& piece,
          const std::optional<std::string>* first) {
    if (piece && !(first != nullptr && *first == piece)) {
        append_varint(out, piece->size());
        out += *piece;
    }
}

std::optional<std::string> unpack(const unsigned char*& at, unsigned char bits, unsigned char has,
                                  unsigned char same, const std::optional<std::string>* first) {
    if ((bits & has) == 0)
        return std::nullopt;
    if ((bits & same) != 0)
        return *first;
    size_t size = read_varint(at);
    std::string piece(reinterpret_cast<const char*>(at), size);
    at += size;
    return piece;
}

} // namespace

EntryItems::EntryItems(const std::array<ItemViews, 2>& by_vocabulary) {
    for (size_t vocabulary = 0; vocabulary < by_vocabulary.size(); ++vocabulary) {
        for (size_t slot = 0; slot < by_vocabulary[vocabulary].size(); ++slot) {
            const ItemView& view = by_vocabulary[vocabulary][slot];
            const ItemView* first = vocabulary > 0 ? &by_vocabulary[0][slot] : nullptr;
            unsigned char bits =
                (view.present ? PRESENT : 0) | (view.form ? FORM : 0) | (view.text ? TEXT : 0);
            if (first != nullptr && view.form && first->form == view.form)
                bits |= SAME_FORM;
            if (first != nullptr && view.text && first->text == view.text)
                bits |= SAME_TEXT;
            packed_ += static_cast<char>(bits);
            pack(packed_, view.form, first != nullptr ? &first->form : nullptr);
            pack(packed_, view.text, first != nullptr ? &first->text : nullptr);
        }
    }
    packed_.shrink_to_fit();
}

ItemViews EntryItems::views(Vocabulary vocabulary) const {
    ItemViews first;
    ItemViews views;
    if (packed_.empty())
        return views;
    const auto* at = reinterpret_cast<const unsigned char*>(packed_.data());
    for (size_t v = 0; v <= static_cast<size_t>(vocabulary); ++v) {
        ItemViews& into = v == 0 ? first : views;
        for (size_t slot = 0; slot < into.size(); ++slot) {
            unsigned char bits = *at++;
            into[slot].present = (bits & PRESENT) != 0;
            into[slot].form = unpack(at, bits, FORM, SAME_FORM, &first[slot].form);
            into[slot].text = unpack(at, bits, TEXT, SAME_TEXT, &first[slot].text);
        }
    }
    return vocabulary == Vocabulary::CURRENT ? first : views;
}

EntryItems entry_items(Kind kind, xmlNode* address) {
    std::array<ItemViews, 2> by_vocabulary;
    Vocabulary own = address_vocabulary(address);
    Vocabulary other = own == Vocabulary::CURRENT ? Vocabulary::OLDER : Vocabulary::CURRENT;
    by_vocabulary[static_cast<size_t>(own)] = views_of(source_items(kind, address));
    // An address that cannot be translated is copied as it is.
    XmlNode translated = translated_address(kind, address);
    by_vocabulary[static_cast<size_t>(other)] = translated
                                                    ? views_of(source_items(kind, translated.get()))
                                                    : by_vocabulary[static_cast<size_t>(own)];
    return EntryItems(by_vocabulary);
}

PublicationTree publication_tree(xmlDoc* doc, const ElementLines& lines, const std::string& path,
                                 const Registry& registry, const CheckerSettings& settings,
                                 const std::vector<EntryItems>* items) {
    PublicationTree tree;
    tree.path = path;
    xmlNode* root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    if (root == nullptr)
        return tree;
    static const XPathExpr title_expr(PUB_MODULE_TITLE_LOOKUP);
    tree.title = first_xpath_text(doc, root, title_expr).value_or("");
    static const XPathExpr content_expr(PUB_MODULE_CONTENT_LOOKUP);
    xmlNode* content = first_xpath_node(doc, root, content_expr);
    if (content != nullptr)
        tree.entries = TreeReader(lines, registry, settings, items).entries_of(content);
    return tree;
}

} // namespace pellux::linkaudit
