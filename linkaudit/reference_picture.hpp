// The picture of the report page: every target that holds invalid references, drawn beside
// the codes those references name, grouped by model identification code and laid out by
// Graphviz, so that a module causing most of the invalid references stands out.
#pragma once

#include "core/base/result.hpp"
#include "linkaudit/reasons.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pellux::linkaudit {

// The invalid references of one target, in the order they were found.
struct TargetFindings {
    std::string path;
    std::vector<InvalidReference> references;
};

// The model identification code of a module's bare code of `kind` ("WREN" for
// "WREN-A-00-00-00-00A-040A-D" and for "WRNTR-TRN01-WREN-A-..." with its extension);
// "external publications", "internal ids", "applicability" or "fragments" for those kinds,
// the model of an ICN for a graphic, of the comment for a comment.
std::string model_ident_code(Kind kind, const std::string& code);
// The same for a target by its file name ("DMC-WREN-A-..._EN-US.XML"); "other" for a name
// that does not begin with a module code.
std::string target_model_ident_code(const std::string& path);

// Past this many nodes (targets and codes) only the groups are drawn.
inline constexpr size_t MAX_PICTURE_NODES = 500;

// The picture as DOT: each target (its node as large as its share of the invalid
// references) with an edge to each code its invalid references name (dashed when no object
// of the code is registered), both in clusters by model identification code; past
// `max_nodes` nodes only those groups, with their counts. `grouped` tells which was drawn.
std::string picture_dot(const std::vector<TargetFindings>& targets, size_t max_nodes, bool& grouped,
                        size_t& nodes);

// One object of the reference graph as the page of --graph draws it, or a code of which no
// object is registered.
struct GraphPictureNode {
    std::vector<std::string> lines; // its label
    std::string group;              // its model identification code
    std::string tooltip;            // its file
    Kind kind = Kind::NONE;
    bool missing = false; // an unregistered code
};
// A reference from one node to another (by their places in the nodes).
struct GraphPictureEdge {
    size_t from = 0;
    size_t to = 0;
    bool valid = true;
};

// The reference graph as DOT: each node in a cluster of its group, unregistered codes dashed,
// invalid references in red, references between the same two nodes drawn once with their
// count; past `max_nodes` nodes one node per group (registered and unregistered apart) with
// the number of its members. `grouped` tells which was drawn.
std::string reference_graph_dot(const std::vector<GraphPictureNode>& nodes,
                                const std::vector<GraphPictureEdge>& edges, size_t max_nodes,
                                bool& grouped);

// The SVG element (no XML declaration or DOCTYPE) that Graphviz's dot layout draws for
// `dot`; fails, saying which step did, when Graphviz cannot read, lay out or draw it.
// Graphviz's own messages are silenced.
Expected<std::string> render_svg(const std::string& dot);

} // namespace pellux::linkaudit
