#include "linkaudit/reference_picture.hpp"

#include "linkaudit/dot_text.hpp"

#include <graphviz/gvc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace pellux::linkaudit {
namespace {

std::vector<std::string> segments(const std::string& code) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t dash = code.find('-', from);
        parts.push_back(code.substr(from, dash - from));
        if (dash == std::string::npos)
            return parts;
        from = dash + 1;
    }
}

// A label shortened to what a node can show; the page's tables hold the whole text.
std::string shortened(const std::string& text) {
    constexpr size_t MAX = 60;
    if (text.size() <= MAX)
        return text;
    size_t cut = MAX;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut; // not inside a UTF-8 sequence
    return text.substr(0, cut) + "...";
}

// The fill of a node that holds `share` (0..1) of the invalid references: white to red.
std::string heat(double share) {
    int fade = 255 - static_cast<int>(std::clamp(share, 0.0, 1.0) * 200.0);
    char colour[8];
    std::snprintf(colour, sizeof colour, "#ff%02x%02x", fade, fade);
    return colour;
}

std::string plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

const char* const DOT_HEAD = "digraph references {\n"
                             "graph [rankdir=LR, fontname=\"Helvetica\", fontsize=11, "
                             "nodesep=0.12, ranksep=1.4, bgcolor=\"transparent\"];\n"
                             "node [shape=box, style=\"rounded,filled\", fontname=\"Helvetica\", "
                             "fontsize=9, fillcolor=\"#ffffff\", color=\"#555555\"];\n"
                             "edge [color=\"#7a869a\", arrowsize=0.5];\n";

// Whether `reason` says that nothing of the code or id exists (drawn dashed), rather than
// something else than the reference asks for.
bool names_nothing(Reason reason) {
    switch (reason) {
    case Reason::UNKNOWN_CODE:
    case Reason::UNKNOWN_PUBLICATION:
    case Reason::GRAPHIC_MISSING:
    case Reason::GRAPHIC_ENTITY_FILE_MISSING:
    case Reason::INTERNAL_UNKNOWN_ID:
    case Reason::FRAGMENT_UNKNOWN_ID:
    case Reason::APPLICABILITY_UNKNOWN_ID:
    case Reason::COMMENT_UNREGISTERED:
        return true;
    case Reason::UNREGISTERED_ISSUE:
    case Reason::UNREGISTERED_LANGUAGE:
    case Reason::INTERNAL_WRONG_TYPE:
    case Reason::APPLICABILITY_WRONG_ELEMENT:
        return false;
    }
    return false;
}

// What the picture is drawn from: targets and codes, each in its group, and the edges.
struct Graph {
    struct Node {
        std::vector<std::string> lines; // its label
        std::string group;
        size_t invalid = 0;     // the references it holds (target) or that name it (code)
        bool unknown = false;   // a code of which no object is registered
        bool is_target = false; // else a code
    };
    std::vector<Node> nodes;
    std::map<std::pair<size_t, size_t>, size_t> edges; // (from, to) -> references
    size_t invalid = 0;
};

Graph graph_of(const std::vector<TargetFindings>& targets) {
    Graph graph;
    std::map<std::pair<int, std::string>, size_t> code_nodes; // (kind, code) -> node
    for (const TargetFindings& target : targets) {
        if (target.references.empty())
            continue;
        size_t from = graph.nodes.size();
        graph.nodes.push_back(
            {{shortened(target.path),
              plural(target.references.size(), "invalid reference", "invalid references")},
             target_model_ident_code(target.path),
             target.references.size(),
             false,
             true});
        for (const InvalidReference& ref : target.references) {
            // An id names something of its own document: one node per target.
            bool own = ref.kind == Kind::INTERNAL || ref.kind == Kind::APPLICABILITY;
            auto [at, added] = code_nodes.try_emplace(
                {static_cast<int>(ref.kind), own ? target.path + "\n" + ref.code : ref.code},
                graph.nodes.size());
            if (added)
                graph.nodes.push_back({{shortened(ref.code)},
                                       model_ident_code(ref.kind, ref.code),
                                       0,
                                       names_nothing(ref.reason),
                                       false});
            ++graph.nodes[at->second].invalid;
            ++graph.edges[{from, at->second}];
            ++graph.invalid;
        }
    }
    return graph;
}

// The groups of `graph` as a graph of their own: one node per group of targets and one per
// group of codes, the edges summed.
Graph groups_of(const Graph& graph) {
    Graph groups;
    groups.invalid = graph.invalid;
    std::map<std::pair<bool, std::string>, size_t> group_nodes;
    std::vector<size_t> group_of(graph.nodes.size());
    std::vector<size_t> members;
    for (size_t i = 0; i < graph.nodes.size(); ++i) {
        const Graph::Node& node = graph.nodes[i];
        auto [at, added] =
            group_nodes.try_emplace({node.is_target, node.group}, groups.nodes.size());
        if (added) {
            groups.nodes.push_back({{}, node.group, 0, true, node.is_target});
            members.push_back(0);
        }
        group_of[i] = at->second;
        ++members[at->second];
        Graph::Node& group = groups.nodes[at->second];
        group.invalid += node.invalid;
        group.unknown = group.unknown && node.unknown;
    }
    for (size_t i = 0; i < groups.nodes.size(); ++i) {
        Graph::Node& group = groups.nodes[i];
        group.lines = {group.group, group.is_target ? plural(members[i], "target", "targets")
                                                    : plural(members[i], "code", "codes")};
    }
    for (const auto& [edge, count] : graph.edges)
        groups.edges[{group_of[edge.first], group_of[edge.second]}] += count;
    return groups;
}

// The DOT name of node `i`: names are ours, labels hold the texts.
std::string node_id(size_t i) {
    std::string id = std::to_string(i);
    id.insert(id.begin(), 'n');
    return id;
}

std::string dot_of(const Graph& graph) {
    std::string dot = DOT_HEAD;
    // Clusters by group, targets apart from codes, in the order first met.
    std::vector<std::pair<bool, std::string>> order;
    std::map<std::pair<bool, std::string>, std::vector<size_t>> clusters;
    for (size_t i = 0; i < graph.nodes.size(); ++i) {
        auto key = std::make_pair(graph.nodes[i].is_target, graph.nodes[i].group);
        auto [at, added] = clusters.try_emplace(key);
        if (added)
            order.push_back(key);
        at->second.push_back(i);
    }
    size_t number = 0;
    for (const auto& key : order) {
        dot += "subgraph cluster_" + std::to_string(number++) +
               " {\nlabel=" + dot_quoted((key.first ? "targets " : "referenced ") + key.second) +
               "; style=\"rounded\"; color=\"#b0b8c4\";\n";
        for (size_t i : clusters[key]) {
            const Graph::Node& node = graph.nodes[i];
            double share = graph.invalid ? static_cast<double>(node.invalid) /
                                               static_cast<double>(graph.invalid)
                                         : 0;
            dot += node_id(i) + " [label=" + dot_quoted(node.lines);
            if (node.is_target)
                dot += ", fillcolor=\"" + heat(share) +
                       "\", fontsize=" + std::to_string(9 + static_cast<int>(share * 27));
            else if (node.unknown)
                dot += ", style=\"rounded,dashed\"";
            else
                dot += ", fillcolor=\"#fff4d6\"";
            dot += "];\n";
        }
        dot += "}\n";
    }
    for (const auto& [edge, count] : graph.edges) {
        dot += node_id(edge.first) + " -> " + node_id(edge.second);
        if (count > 1)
            dot += " [penwidth=" + std::to_string(std::min<size_t>(1 + count / 4, 8)) +
                   ", label=\"" + std::to_string(count) + "\", fontsize=8, fontname=\"Helvetica\"]";
        dot += ";\n";
    }
    // A group of many codes would stand in one column far taller than wide: invisible edges
    // from each code to the one a column further on stand them in columns of at least 24 (at
    // most 8 columns), as Graphviz's unflatten does.
    for (const auto& key : order) {
        const std::vector<size_t>& members = clusters[key];
        if (key.first || members.size() <= 24)
            continue;
        size_t column = std::max<size_t>(24, (members.size() + 7) / 8);
        for (size_t k = 0; k + column < members.size(); ++k)
            dot +=
                node_id(members[k]) + " -> " + node_id(members[k + column]) + " [style=invis];\n";
    }
    return dot + "}\n";
}

// The edges of `edges` between the same two nodes with the same validity, as one each with
// its count, in the order first met.
std::vector<std::pair<GraphPictureEdge, size_t>>
merged(const std::vector<GraphPictureEdge>& edges) {
    std::map<std::tuple<size_t, size_t, bool>, size_t> at;
    std::vector<std::pair<GraphPictureEdge, size_t>> counted;
    for (const GraphPictureEdge& edge : edges) {
        auto [found, added] = at.try_emplace({edge.from, edge.to, edge.valid}, counted.size());
        if (added)
            counted.emplace_back(edge, 0);
        ++counted[found->second].second;
    }
    return counted;
}

// Graphviz's messages go nowhere: the page says when the picture could not be drawn.
int no_message(char*) {
    return 0;
}

// The numbers of a graph's objects, given in the order the objects are made. Graphviz's own
// numbering takes a named object's number from the address of its interned name and keeps
// the subgraphs in the order of those numbers: the clusters were laid out (and drawn) in an
// order that the allocations made before decided, which differ between runs and with the
// number of workers, and the layout then differed in its last digits too. As in Graphviz's
// own, named objects take even numbers and anonymous ones odd numbers, and a name is the
// graph's interned string (agstrdup), which Graphviz reads as such (whether it is an html
// string); the names stay interned until the graph is closed.
class ObjectNumbers {
  public:
    static Agiddisc_t discipline() { return {open, map, alloc, release, print, close, registered}; }

  private:
    explicit ObjectNumbers(Agraph_t* graph) : graph_(graph) {}

    static void* open(Agraph_t* graph, Agdisc_t*) { return new ObjectNumbers(graph); }
    static void close(void* state) { delete static_cast<ObjectNumbers*>(state); }

    static long map(void* state, int, char* name, IDTYPE* id, int create) {
        auto& self = *static_cast<ObjectNumbers*>(state);
        if (name == nullptr) {
            if (create == 0)
                return 0;
            *id = 2 * self.next_++ + 1;
            return 1;
        }
        if (auto found = self.ids_.find(name); found != self.ids_.end()) {
            *id = found->second;
            return 1;
        }
        if (create == 0)
            return 0;
        char* interned = agstrdup(self.graph_, name);
        if (interned == nullptr)
            return 0;
        *id = 2 * self.next_++;
        self.names_.emplace(*id, interned);
        self.ids_.emplace(interned, *id);
        return 1;
    }
    // A number asked for by the caller is never given: every object here is made by name.
    static long alloc(void*, int, IDTYPE) { return 0; }
    // A name keeps its number until the graph is closed, which frees the interned strings.
    static void release(void*, int, IDTYPE) {}
    static char* print(void* state, int, IDTYPE id) {
        auto& self = *static_cast<ObjectNumbers*>(state);
        auto found = self.names_.find(id);
        return found != self.names_.end() ? found->second : nullptr;
    }
    static void registered(void*, int, void*) {}

    Agraph_t* graph_;
    IDTYPE next_ = 0;
    std::unordered_map<IDTYPE, char*> names_;
    std::unordered_map<std::string_view, IDTYPE> ids_; // keys are the interned names
};

// What the reading of the DOT text takes it from: the text, a line at a time, as Graphviz's
// reading from memory gives it.
struct DotText {
    const std::string& text;
    size_t at = 0;

    static int read(void* channel, char* buffer, int size) {
        auto& self = *static_cast<DotText*>(channel);
        size_t left = self.text.size() - self.at;
        if (size <= 0 || left == 0)
            return 0;
        size_t end = self.text.find('\n', self.at);
        size_t line = end == std::string::npos ? left : end + 1 - self.at;
        size_t taken = std::min(line, static_cast<size_t>(size));
        std::memcpy(buffer, self.text.data() + self.at, taken);
        self.at += taken;
        return static_cast<int>(taken);
    }
};

// `dot` read into a graph whose objects are numbered in the order the text makes them; null
// when Graphviz cannot read it.
Agraph_t* read_dot(const std::string& dot) {
    static Agiddisc_t numbers = ObjectNumbers::discipline();
    static Agiodisc_t input{DotText::read, AgIoDisc.putstr, AgIoDisc.flush};
    static Agdisc_t discipline{&AgMemDisc, &numbers, &input};
    DotText text{dot};
    return agread(&text, &discipline);
}

} // namespace

std::string model_ident_code(Kind kind, const std::string& code) {
    switch (kind) {
    case Kind::EXTERNAL_PUB:
        return "external publications";
    case Kind::INTERNAL:
        return "internal ids";
    case Kind::APPLICABILITY:
        return "applicability";
    case Kind::FRAGMENT:
        return "fragments";
    case Kind::GRAPHIC: // ICN-<model>-...
        return code.rfind("ICN-", 0) == 0 ? segments(code.substr(4))[0] : segments(code)[0];
    case Kind::COMMENT:
        return segments(code)[0];
    case Kind::NONE:
    case Kind::DATA_MODULE:
    case Kind::PUB_MODULE:
        break;
    }
    // A data module code has eight parts (nine with a learn code), a publication module code
    // four; an extension puts two more in front.
    std::vector<std::string> parts = segments(code);
    size_t plain = kind == Kind::PUB_MODULE ? 4 : 8;
    if (parts.size() >= plain + 2)
        return parts[2];
    return parts[0];
}

std::string target_model_ident_code(const std::string& path) {
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    static const char* const prefixes[][2] = {{"DMC-", "d"}, {"DME-", "d"}, {"PMC-", "p"},
                                              {"PME-", "p"}, {"COM-", "c"}, {"IMF-", "c"}};
    for (const auto& prefix : prefixes) {
        if (name.rfind(prefix[0], 0) != 0)
            continue;
        std::string code = name.substr(4, name.find_first_of("_.") - 4);
        if (code.empty())
            return "other";
        if (prefix[1][0] == 'c')
            return segments(code)[0];
        return model_ident_code(prefix[1][0] == 'p' ? Kind::PUB_MODULE : Kind::DATA_MODULE, code);
    }
    return "other";
}

std::string picture_dot(const std::vector<TargetFindings>& targets, size_t max_nodes, bool& grouped,
                        size_t& nodes) {
    Graph graph = graph_of(targets);
    nodes = graph.nodes.size();
    grouped = nodes > max_nodes;
    return dot_of(grouped ? groups_of(graph) : graph);
}

std::string reference_graph_dot(const std::vector<GraphPictureNode>& nodes,
                                const std::vector<GraphPictureEdge>& edges, size_t max_nodes,
                                bool& grouped) {
    grouped = nodes.size() > max_nodes;
    std::vector<GraphPictureNode> drawn;
    std::vector<GraphPictureEdge> drawn_edges;
    if (!grouped) {
        drawn = nodes;
        drawn_edges = edges;
    } else {
        // One node per group of registered objects and one per group of unregistered codes.
        std::map<std::pair<bool, std::string>, size_t> group_nodes;
        std::vector<size_t> group_of(nodes.size());
        std::vector<size_t> members;
        for (size_t i = 0; i < nodes.size(); ++i) {
            auto [at, added] =
                group_nodes.try_emplace({nodes[i].missing, nodes[i].group}, drawn.size());
            if (added) {
                drawn.push_back({{}, nodes[i].group, "", Kind::NONE, nodes[i].missing});
                members.push_back(0);
            }
            group_of[i] = at->second;
            ++members[at->second];
        }
        for (size_t i = 0; i < drawn.size(); ++i)
            drawn[i].lines = {drawn[i].group,
                              drawn[i].missing
                                  ? plural(members[i], "unregistered code", "unregistered codes")
                                  : plural(members[i], "object", "objects")};
        for (const GraphPictureEdge& edge : edges)
            drawn_edges.push_back({group_of[edge.from], group_of[edge.to], edge.valid});
    }
    std::string dot = DOT_HEAD;
    // Clusters by group, in the order first met (the groups alone need none).
    std::vector<std::string> order;
    std::map<std::string, std::vector<size_t>> clusters;
    for (size_t i = 0; i < drawn.size(); ++i) {
        auto [at, added] = clusters.try_emplace(grouped ? std::string() : drawn[i].group);
        if (added)
            order.push_back(at->first);
        at->second.push_back(i);
    }
    size_t number = 0;
    for (const std::string& group : order) {
        if (!grouped)
            dot += "subgraph cluster_" + std::to_string(number++) +
                   " {\nlabel=" + dot_quoted(group) + "; style=\"rounded\"; color=\"#b0b8c4\";\n";
        for (size_t i : clusters[group]) {
            const GraphPictureNode& node = drawn[i];
            std::vector<std::string> lines;
            for (const std::string& line : node.lines)
                lines.push_back(shortened(line));
            dot += node_id(i) + " [label=" + dot_quoted(lines);
            if (!node.tooltip.empty())
                dot += ", tooltip=" + dot_quoted(node.tooltip);
            if (node.missing)
                dot += ", style=\"rounded,dashed\", color=\"#c0392b\"";
            else
                dot += std::string(", shape=") + dot_shape(node.kind);
            dot += "];\n";
        }
        if (!grouped)
            dot += "}\n";
    }
    for (const auto& [edge, count] : merged(drawn_edges)) {
        dot += node_id(edge.from) + " -> " + node_id(edge.to);
        std::vector<std::string> attributes;
        if (!edge.valid)
            attributes.push_back("color=\"#c0392b\"");
        // The count is an external label: dot frees a block twice when it lays out an edge
        // label (a node of its own in the layout) on an edge into a cluster that a cycle goes
        // through, which references between objects make.
        if (count > 1)
            attributes.push_back("penwidth=" + std::to_string(std::min<size_t>(1 + count / 4, 8)) +
                                 ", xlabel=\"" + std::to_string(count) +
                                 "\", fontsize=8, fontname=\"Helvetica\"");
        for (const std::string& attribute : attributes)
            dot += (&attribute == &attributes.front() ? " [" : ", ") + attribute;
        dot += attributes.empty() ? ";\n" : "];\n";
    }
    return dot + "}\n";
}

Expected<std::string> render_svg(const std::string& dot) {
    agseterrf(no_message);
    agseterr(AGMAX);
    // One context for the whole process, never freed: Graphviz's text layout keeps the font
    // it used last past gvFreeContext, and a later context would read it.
    static GVC_t* const gvc = gvContext();
    if (gvc == nullptr)
        return Cause::because("Graphviz could not start");
    std::unique_ptr<Agraph_t, int (*)(Agraph_t*)> graph(read_dot(dot), agclose);
    if (!graph)
        return Cause::because("Graphviz could not read the graph");
    if (gvLayout(gvc, graph.get(), "dot") != 0)
        return Cause::because("Graphviz could not lay the graph out");
    char* data = nullptr;
    unsigned int length = 0;
    int rendered = gvRenderData(gvc, graph.get(), "svg", &data, &length);
    std::string svg = rendered == 0 && data != nullptr ? std::string(data, length) : "";
    gvFreeRenderData(data);
    gvFreeLayout(gvc, graph.get());
    size_t start = svg.find("<svg");
    if (start == std::string::npos)
        return Cause::because("Graphviz drew no picture");
    return svg.substr(start);
}

} // namespace pellux::linkaudit

// GCC says AddressSanitizer by a macro, clang (the fuzz targets' builds) by a feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELLUX_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(PELLUX_ADDRESS_SANITIZER)
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_options();

// LeakSanitizer: Graphviz's text layout (pango over fontconfig) keeps fonts and caches for the
// whole process and frees none of them; they are not ours to free. A leak of our own use of
// Graphviz (a graph or layout left unfreed) has libgvc in its stack too and is passed over
// with them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libgvc.so\nleak:libcgraph.so\nleak:libpango\n"
           "leak:libgvplugin_\n";
}
// Without a word on standard error of what was passed over: the tests compare it whole.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif

// GCC says ThreadSanitizer by a macro, clang by a feature.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PELLUX_THREAD_SANITIZER
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(PELLUX_THREAD_SANITIZER)
extern "C" const char* __tsan_default_suppressions();

// ThreadSanitizer: the first time Graphviz lays out text, pango sets fontconfig up and looks
// fonts up on threads of its own ("[pango] FcInit", "[pango] FcFontSetMatch") and the
// committer waits for them inside glib, which is not built with ThreadSanitizer, so the
// hand-over between them goes unseen. Those threads touch nothing of ours.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libfontconfig.so\nrace:libglib-2.0.so\nrace:libpango\n";
}
#endif
