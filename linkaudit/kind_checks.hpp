// The kinds of reference that --check adds to the module references: what a document holds
// of them, found in one walk over the tree that was read for the module references, and
// decided where the document alone decides them (graphics, internal references,
// applicability); fragments and comment references wait for the complete registry.
#pragma once

#include "core/xml/element_lines.hpp"
#include "core/xml/xml_handles.hpp"
#include "linkaudit/findings.hpp"
#include "linkaudit/graphics_index.hpp"
#include "linkaudit/settings.hpp"

#include <string>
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

} // namespace pellux::linkaudit
