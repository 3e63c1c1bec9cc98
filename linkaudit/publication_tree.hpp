// A publication module as the report page shows it: its entries, nested as the module nests
// them, and each reference in them marked valid, stale (an update would change its title or
// issue date) or missing (it matches no registered object).
#pragma once

#include "core/xml/element_lines.hpp"
#include "core/xml/xml_handles.hpp"
#include "linkaudit/identity.hpp"
#include "linkaudit/registry.hpp"
#include "linkaudit/settings.hpp"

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

// The tree of the publication module `doc` (read from `path`, its true lines in `lines`), its
// references judged against
// the complete `registry` as a run with `settings` judges them and as -u would update them
// (so the registry's entries must hold copies of their address items). No entries for a
// document that holds none; `doc` is only read.
PublicationTree publication_tree(xmlDoc* doc, const ElementLines& lines, const std::string& path,
                                 const Registry& registry, const CheckerSettings& settings);

// Whether `doc` is a publication module (its root element is pmodule, or the older pm).
bool is_publication_module(xmlDoc* doc);

} // namespace pellux::linkaudit
