// The kinds of reference that --check adds to the module references: what a document holds
// of them, found in one walk over the tree that was read for the module references, and
// decided where the document alone decides them (graphics, internal references,
// applicability); fragments and comment references wait for the complete registry.
#pragma once

#include "core/xml/element_lines.hpp"
#include "core/xml/stream_reader.hpp"
#include "core/xml/xml_handles.hpp"
#include "linkaudit/findings.hpp"
#include "linkaudit/graphics_index.hpp"
#include "linkaudit/settings.hpp"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pellux::linkaudit {

// The kinds that the document alone decides or the registry decides: every CheckKind but
// CHECK_REFERENCES.
inline constexpr unsigned ADDED_CHECKS = CHECK_ALL & ~unsigned{CHECK_REFERENCES};

// The element names that an internal reference's target type (internalRefTargetType, or the
// older xidtype) allows; empty for a value that is not type-checked. Views of one table.
std::vector<std::string_view> target_type_elements(std::string_view type);

// Walks `doc`, read from `path` (its true lines in `lines`), once: for the kinds among `kinds`
// (CheckKind bits) that
// --check adds, finds their references (with -c, of `settings`, only those inside a content
// element) and decides those that the document alone decides, graphics looked up in
// `graphics` (the folder of `path` and the search paths) or, for a declared entity, beside
// `path`; with `ids`, collects the id of every element, sorted and each once, into it. A null
// doc gives nothing.
KindScan scan_kinds(xmlDoc* doc, const ElementLines& lines, const std::string& path,
                    const CheckerSettings& settings, const GraphicsIndex& graphics, unsigned kinds,
                    std::vector<std::string>* ids);

// The walk of scan_kinds made as a stream passes (see core/xml/stream_reader.hpp): shown
// every element of the document's text in document order, it finds what the walk of its tree
// finds, from the start tags, and from the subtrees of the references that need theirs.
class KindWalk {
  public:
    // For the document read from `path`, the kinds among `kinds`, with `want_ids` its ids, as
    // scan_kinds takes them.
    KindWalk(const std::string& path, const CheckerSettings& settings,
             const GraphicsIndex& graphics, unsigned kinds, bool want_ids);
    KindWalk(const KindWalk&) = delete;
    KindWalk& operator=(const KindWalk&) = delete;
    ~KindWalk();

    // An element has started (`in_scope`: its references count); true when its subtree must
    // be built and handed to built() (one inside a subtree being built comes with it).
    bool started(const StreamElement& element, bool in_scope);
    // The subtree whose start the stream's reading answered with SUBTREE is complete (`root`,
    // valid for the call), for what started() asked of it or of elements inside it.
    void built(xmlNode* root);
    // The document was read whole: its declarations, which name the files of graphics.
    void read(xmlDoc* doc);
    // What scan_kinds gives, into `scan` (null: none) and `ids` (null: none), once the
    // document was read.
    void finish(KindScan* scan, std::vector<std::string>* ids);

    class Scan; // what scan_kinds walks the tree with

  private:
    std::unique_ptr<Scan> scan_;
    std::vector<std::pair<xmlNode*, std::function<void(xmlNode*)>>> waits_;
};

} // namespace pellux::linkaudit
