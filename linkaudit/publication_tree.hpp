// A publication module as the report page shows it: its entries, nested as the module nests
// them, and each reference in them marked valid, stale (an update would change its title or
// issue date) or missing (it matches no registered object).
#pragma once

#include "core/base/result.hpp"
#include "core/csdb/element_names.hpp"
#include "core/xml/element_lines.hpp"
#include "core/xml/stream_reader.hpp"
#include "core/xml/xml_handles.hpp"
#include "linkaudit/identity.hpp"
#include "linkaudit/registry.hpp"
#include "linkaudit/settings.hpp"

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pellux::linkaudit {

enum class EntryState {
    VALID,   // matches a registered object whose items it already carries
    STALE,   // matches, but -u would change its title or issue date (see stale)
    MISSING, // matches no registered object
};

// One reference of an entry.
struct TreeReference {
    Kind kind = Kind::NONE;
    std::string code;  // as the reports show it: no issue and no language part
    std::string title; // the title the reference carries (empty when none)
    long line = 0;
    EntryState state = EntryState::VALID;
    bool stale_title = false; // STALE: which items an update would change
    bool stale_date = false;
};

// One entry (pmEntry, or the older pmentry): its title, its references and its entries.
struct TreeEntry {
    std::string title;
    std::vector<TreeReference> references;
    std::vector<TreeEntry> entries;
};

struct PublicationTree {
    std::string path;  // the target, named as the run got it
    std::string title; // the module's own title (pmTitle)
    std::vector<TreeEntry> entries;
};

// What a tree compares of one address item: whether it is there, its form
// (Likeness::IGNORING_INDENTATION, none where a form cannot tell) and its text.
struct ItemView {
    bool present = false;
    std::optional<std::string> form;
    std::optional<std::string> text;
};
// An address's items slot by slot, as source_items orders them.
using ItemViews = std::array<ItemView, 5>;

// What the trees need of a registered entry instead of a copy of its items: the views of its
// items in each vocabulary, in the other as an update translates them. Kept in a few bytes, as
// one is kept for every registered object until the trees are drawn: each view's presence, its
// form and its text, those of the other vocabulary by reference where they are the same.
class EntryItems {
  public:
    // The items of an entry registered without them.
    EntryItems() = default;
    // `by_vocabulary` in Vocabulary order.
    explicit EntryItems(const std::array<ItemViews, 2>& by_vocabulary);

    // Whether the entry was registered with its items.
    bool held() const { return !packed_.empty(); }
    // The views in `vocabulary` (none present where the items are not held).
    ItemViews views(Vocabulary vocabulary) const;

  private:
    std::string packed_;
};

// The views of the items of `address` (an entry's copy of them, of `kind`) in each vocabulary.
EntryItems entry_items(Kind kind, xmlNode* address);

// The tree of the publication module `doc` (read from `path`, its true lines in `lines`), its
// references judged against
// the complete `registry` as a run with `settings` judges them and as -u would update them:
// from `items` (by registry position) where given, else from the registry's copies of the
// entries' address items. No entries for a document that holds none; `doc` is only read.
PublicationTree publication_tree(xmlDoc* doc, const ElementLines& lines, const std::string& path,
                                 const Registry& registry, const CheckerSettings& settings,
                                 const std::vector<EntryItems>* items = nullptr);

// What stream_publication_tree found of a document.
struct StreamedTree {
    bool use_tree = false; // the read left the document to the tree reading
    // What publication_tree gives for the tree of the document, when it is a publication
    // module that could be read; nullopt otherwise.
    std::optional<PublicationTree> tree;
};

// The same as `read` streams the document `path` to the reading it is given, with where to
// note the true lines: only the subtrees of the module's title, its entries' titles and their
// references are built, each judged and freed as it comes.
StreamedTree stream_publication_tree(
    const std::string& path, const Registry& registry, const CheckerSettings& settings,
    const std::vector<EntryItems>* items,
    const std::function<Expected<StreamOutcome>(StreamReading&, ElementLines*)>& read);

// Whether the target `path` may be a publication module whose tree the html report draws:
// named as one ("PMC-..." or "PME-...") or among `sources`, those registered as one.
bool publication_candidate(const std::string& path, const std::set<std::string>& sources);

// Whether `doc` is a publication module (its root element is pmodule, or the older pm).
bool is_publication_module(xmlDoc* doc);

} // namespace pellux::linkaudit
