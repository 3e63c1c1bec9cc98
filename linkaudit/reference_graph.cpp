#include "linkaudit/reference_graph.hpp"

#include "core/run/json_output.hpp"
#include "linkaudit/dot_text.hpp"
#include "linkaudit/formats.hpp"
#include "linkaudit/html_report.hpp"
#include "linkaudit/reasons.hpp"
#include "linkaudit/update.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

namespace pellux::linkaudit {
namespace {

// `text` with each run of white space as one space, none at either end: a title on one line.
std::string one_line(const std::string& text) {
    std::string line;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = !line.empty();
            continue;
        }
        if (space)
            line += ' ';
        space = false;
        line += c;
    }
    return line;
}

// The title of an address: its title item, the texts of its element children joined by
// " - " where it has them (techName and infoName), else its own text.
std::string address_title(Kind kind, xmlNode* address) {
    xmlNode* title = source_items(kind, address)[1];
    if (title == nullptr)
        return "";
    std::string text;
    for (xmlNode* child = title->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        std::string part = one_line(node_content(child).value_or(""));
        if (!part.empty())
            text += (text.empty() ? "" : " - ") + part;
    }
    return text.empty() ? one_line(node_content(title).value_or("")) : text;
}

// A part of an entry's code ("_001-00") without its "_"; none when it is empty.
std::optional<std::string> part_of(const std::string& with_part, const std::string& bare) {
    if (with_part.size() <= bare.size() + 1)
        return std::nullopt;
    return with_part.substr(bare.size() + 1);
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa;
    struct stat sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string_view base_name(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// `object` without the prefix that file names put before a code.
std::string_view without_prefix(std::string_view object) {
    for (std::string_view prefix : {"DMC-", "DME-", "PMC-", "PME-"}) {
        if (object.substr(0, prefix.size()) == prefix)
            return object.substr(prefix.size());
    }
    return object;
}

// The DOT identifier of a registered object: its file, and for the entries of an external
// publications file, which are many in one file, its code too.
std::string node_id(const GraphNode& node) {
    return node.kind == Kind::EXTERNAL_PUB ? node.file + "#" + node.code : node.file;
}

// `text` as a JSON string, as json_line writes it: the bytes of printable ASCII as they
// are, the rest (escapes, UTF-8 and what is not UTF-8) by nlohmann-json itself.
void append_json_string(std::string& out, std::string_view text) {
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7f || c == '"' || c == '\\') {
            out += json_line(Json(std::string(text)));
            out.pop_back(); // the line end
            return;
        }
    }
    out += '"';
    out += text;
    out += '"';
}

void append_json_or_null(std::string& out, const std::optional<std::string>& text) {
    if (text)
        append_json_string(out, *text);
    else
        out += "null";
}

// The json records of one target's edges, written as json_line would write their Json
// values, field by field: made as Json values, the records of a CSDB's references cost the
// committer's share of the run and more (most of it nlohmann-json's escaping).
class EdgeRecords {
  public:
    explicit EdgeRecords(const std::string& citing) {
        head_ = "{\"type\":\"edge\",\"file\":";
        append_json_string(head_, citing);
        head_ += ",\"line\":";
    }

    void append(std::string& out, const ResolvedReference& ref, const GraphNode* cited,
                const InvalidReference* invalid) const {
        out += head_;
        out += std::to_string(ref.line);
        out += ",\"kind\":";
        append_json_string(out, kind_word(ref.id.kind));
        out += ",\"code\":";
        append_json_string(out, ref.id.bare);
        out += ",\"issue\":";
        append_json_or_null(out, ref.id.issue);
        out += ",\"language\":";
        append_json_or_null(out, ref.id.language);
        if (cited != nullptr) {
            out += ",\"cited\":";
            append_json_string(out, cited->file);
            out += ",\"cited_code\":";
            append_json_string(out, cited->full_code);
            out += ",\"valid\":true,\"reason\":";
        } else {
            out += ",\"cited\":null,\"cited_code\":null,\"valid\":false,\"reason\":";
        }
        if (invalid != nullptr)
            append_json_string(out, reason_name(invalid->reason));
        else
            out += "null";
        out += "}\n";
    }

  private:
    std::string head_; // the fields up to the line, the same in each record of the target
};

// The edges of a target: one per matched object, one for an invalid reference.
size_t edge_count(const TargetReport& report) {
    size_t edges = 0;
    for (const ResolvedReference& ref : report.resolved)
        edges += std::max<size_t>(ref.cited.size(), 1);
    return edges;
}

// The row of one edge in the table of the graph's page: the reference, the file of the
// object it matched (none for an invalid one) and `state` ("valid" or the reason).
std::string html_edge_row(const ResolvedReference& ref, const GraphNode* cited,
                          const std::string& state) {
    return std::string("<tr class=\"finding") + (cited ? "" : " invalid") + "\"><td class=\"n\">" +
           std::to_string(ref.line) + "</td><td>" + kind_word(ref.id.kind) +
           "</td><td class=\"code\">" + html_text(ref.id.bare) + "</td><td>" +
           html_text(ref.id.issue.value_or("")) + "</td><td>" +
           html_text(ref.id.language.value_or("")) + "</td><td class=\"file\">" +
           (cited ? html_text(cited->file) : std::string()) + "</td><td>" + html_text(state) +
           "</td></tr>\n";
}

} // namespace

Json node_json(const GraphNode& node, const char* type) {
    return Json{{"type", type},
                {"file", node.file},
                {"kind", kind_word(node.kind)},
                {"code", node.code},
                {"issue", json_or_null(node.issue)},
                {"language", json_or_null(node.language)},
                {"title", node.title}};
}

GraphNode graph_node(const RegistryEntry& entry, xmlNode* address, const std::string& file) {
    GraphNode node;
    node.file = file;
    node.kind = entry.kind;
    node.code = entry.codes[0];
    if (entry.kind == Kind::DATA_MODULE || entry.kind == Kind::PUB_MODULE) {
        node.issue = part_of(entry.codes[1], entry.codes[0]);
        node.language = part_of(entry.codes[2], entry.codes[0]);
        node.full_code = entry.codes[3];
    } else {
        node.full_code = entry.codes[0];
    }
    node.title = address_title(entry.kind, address);
    return node;
}

void ReferenceGraph::add(GraphNode node) {
    files_[node.file].push_back(static_cast<uint32_t>(nodes_.size()));
    nodes_.push_back(std::move(node));
}

const std::vector<uint32_t>* ReferenceGraph::objects_of(const std::string& file) const {
    auto found = files_.find(file);
    return found == files_.end() ? nullptr : &found->second;
}

std::vector<uint32_t> ReferenceGraph::find_object(const std::string& object,
                                                  bool& without_issue) const {
    without_issue = false;
    if (const std::vector<uint32_t>* named = objects_of(object))
        return *named;
    // The same file under another name: only files of the same base name are looked at.
    std::vector<uint32_t> found;
    struct stat st;
    if (stat(object.c_str(), &st) == 0) {
        for (const auto& [file, positions] : files_) {
            if (base_name(file) == base_name(object) && same_file(file, object))
                found.insert(found.end(), positions.begin(), positions.end());
        }
        std::sort(found.begin(), found.end());
        if (!found.empty())
            return found;
    }
    std::string_view code = without_prefix(object);
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const GraphNode& node = nodes_[i];
        if (code.substr(0, node.code.size()) != node.code)
            continue;
        std::string_view rest = code.substr(node.code.size());
        auto part = [](const std::optional<std::string>& value) {
            return value ? "_" + *value : std::string();
        };
        std::string issue = part(node.issue);
        std::string language = part(node.language);
        bool by_issue = !issue.empty() && rest.substr(0, issue.size()) == issue;
        std::string_view after_issue = by_issue ? rest.substr(issue.size()) : rest;
        if (after_issue.empty() || after_issue == language) {
            found.push_back(static_cast<uint32_t>(i));
            without_issue = without_issue || !by_issue;
        }
    }
    return found;
}

std::vector<uint32_t> latest_issues(const ReferenceGraph& graph,
                                    const std::vector<uint32_t>& positions) {
    // Issue parts have a fixed width ("001-00"), so their text order is their order.
    std::map<std::string, uint32_t> latest; // by language
    for (uint32_t position : positions) {
        const GraphNode& node = graph.node(position);
        auto [at, added] = latest.try_emplace(node.language.value_or(""), position);
        if (!added && node.issue.value_or("") > graph.node(at->second).issue.value_or(""))
            at->second = position;
    }
    std::vector<uint32_t> kept;
    for (uint32_t position : positions) {
        if (latest[graph.node(position).language.value_or("")] == position)
            kept.push_back(position);
    }
    return kept;
}

std::string citation_text(const std::string& citing, long line, const GraphNode& cited) {
    return citing + " (Line " + std::to_string(line) + "): " + kind_word(cited.kind) +
           " reference to " + cited.full_code;
}

InvalidReference explain(const ResolvedReference& ref, const std::string& file,
                         const Registry& registry) {
    return ref.found ? explain_found(*ref.found, file)
                     : explain_invalid(ref.id, file, ref.line, registry);
}

std::string missing_node_id(const ResolvedReference& ref) {
    return std::string("missing ") + kind_word(ref.id.kind) + " " + ref.id.code;
}

std::string missing_node_line(const ResolvedReference& ref) {
    return "  " + dot_quoted(missing_node_id(ref)) + " [label=" + dot_quoted(ref.id.code) +
           ", shape=" + dot_shape(ref.id.kind) + ", style=dashed, color=red];\n";
}

std::string GraphLines::node(const GraphNode&) const {
    return "";
}

namespace {

// Calls `invalid(ref, reason)` for each invalid reference of `report` and `valid(ref, cited)`
// for each object a reference matched, in the order of the references.
template <typename Invalid, typename Valid>
void for_each_edge(const TargetReport& report, const ReferenceGraph& graph,
                   const Registry& registry, Invalid invalid, Valid valid) {
    for (const ResolvedReference& ref : report.resolved) {
        if (ref.cited.empty()) {
            invalid(ref, explain(ref, report.path, registry));
            continue;
        }
        for (uint32_t position : ref.cited)
            valid(ref, graph.node(position));
    }
}

// A line per edge: the citation, and the object's file; an invalid reference's message.
class TextGraphLines final : public GraphLines {
  public:
    std::string edges(const TargetReport& report, const ReferenceGraph& graph,
                      const Registry& registry) const override {
        std::string lines;
        for_each_edge(
            report, graph, registry,
            [&](const ResolvedReference& ref, const InvalidReference& invalid) {
                lines += report.path + " (Line " + std::to_string(ref.line) +
                         "): " + invalid_message(invalid) + "\n";
            },
            [&](const ResolvedReference& ref, const GraphNode& cited) {
                lines += citation_text(report.path, ref.line, cited) + " -> " + cited.file + "\n";
            });
        return lines;
    }
};

// JSON Lines: a "node" record per object, an "edge" record per edge.
class JsonGraphLines final : public GraphLines {
  public:
    std::string node(const GraphNode& node) const override {
        return json_line(node_json(node, "node"));
    }
    std::string edges(const TargetReport& report, const ReferenceGraph& graph,
                      const Registry& registry) const override {
        std::string lines;
        EdgeRecords records(report.path);
        lines.reserve(edge_count(report) * 256); // a record's usual size, once
        for_each_edge(
            report, graph, registry,
            [&](const ResolvedReference& ref, const InvalidReference& invalid) {
                records.append(lines, ref, nullptr, &invalid);
            },
            [&](const ResolvedReference& ref, const GraphNode& cited) {
                records.append(lines, ref, &cited, nullptr);
            });
        return lines;
    }
};

// The statements of a DOT graph: a node per object, an edge per edge; an invalid reference
// points at the node of its code (missing_node_line), in red.
class DotGraphLines final : public GraphLines {
  public:
    std::string node(const GraphNode& node) const override {
        std::string variant = node.issue.value_or("");
        if (node.language)
            variant += (variant.empty() ? "" : " ") + *node.language;
        std::vector<std::string> label = {node.code};
        for (const std::string& line : {variant, node.title}) {
            if (!line.empty())
                label.push_back(line);
        }
        return "  " + dot_quoted(node_id(node)) + " [label=" + dot_quoted(label) +
               ", shape=" + dot_shape(node.kind) + ", tooltip=" + dot_quoted(node.file) + "];\n";
    }
    std::string edges(const TargetReport& report, const ReferenceGraph& graph,
                      const Registry& registry) const override {
        std::string lines;
        const std::string citing = dot_quoted(report.path);
        for_each_edge(
            report, graph, registry,
            [&](const ResolvedReference& ref, const InvalidReference&) {
                lines +=
                    "  " + citing + " -> " + dot_quoted(missing_node_id(ref)) + " [color=red];\n";
            },
            [&](const ResolvedReference&, const GraphNode& cited) {
                lines += "  " + citing + " -> " + dot_quoted(node_id(cited)) + ";\n";
            });
        return lines;
    }
};

// The rows of the page's table, the target's in one group.
class HtmlGraphLines final : public GraphLines {
  public:
    std::string edges(const TargetReport& report, const ReferenceGraph& graph,
                      const Registry& registry) const override {
        if (report.resolved.empty())
            return "";
        std::string lines = html_group_head(report.path, edge_count(report));
        for_each_edge(
            report, graph, registry,
            [&](const ResolvedReference& ref, const InvalidReference& invalid) {
                lines += html_edge_row(ref, nullptr, reason_text(invalid));
            },
            [&](const ResolvedReference& ref, const GraphNode& cited) {
                lines += html_edge_row(ref, &cited, "valid");
            });
        return lines + "</tbody>\n";
    }
};

} // namespace

std::unique_ptr<const GraphLines> make_graph_lines(Format format) {
    switch (format) {
    case Format::JSON:
        return std::make_unique<JsonGraphLines>();
    case Format::DOT:
        return std::make_unique<DotGraphLines>();
    case Format::HTML:
        return std::make_unique<HtmlGraphLines>();
    case Format::TEXT:
    case Format::GNU:
    case Format::GITHUB:
    case Format::SARIF:
        break;
    }
    return std::make_unique<TextGraphLines>();
}

} // namespace pellux::linkaudit
