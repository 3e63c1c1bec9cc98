// Ordering the object lists and selecting from them: official issues (-I) and the latest
// issue of each object (-l).
#pragma once

#include "core/run/pipeline.hpp"
#include "core/xml/stream_reader.hpp"
#include "inventory/discovery.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellux::inventory {

// Negative, zero or positive as `a` sorts before, with or after `b`: the whole paths
// compared byte by byte with ASCII letters folded to lower case (as strcasecmp in the POSIX
// locale), so '_' sorts before every letter.
int compare_paths(std::string_view a, std::string_view b);

// Sorts `paths` by compare_paths; paths that compare equal keep their discovery order.
void sort_paths(std::vector<std::string>& paths);

// True when the parsed object `doc` is an official issue: the first inWork of its
// dmIdent/pmIdent issueInfo (of its imfIdent issueInfo for an ICN metadata file) is exactly
// "00". A null document (a file that could not be parsed) is not official; `doc` is only
// read.
bool is_official_document(xmlDoc* doc, ObjectKind kind);

// As is_official_document for the object as `read` streams it to the reading it is given
// (building nothing); nullopt when the read leaves the object to the tree reading
// (StreamOutcome::USE_TREE).
std::optional<bool>
stream_official(ObjectKind kind,
                const std::function<Expected<StreamOutcome>(StreamReading&)>& read);

// The paths of `paths` (kept in order) for which is_official_document holds, each read by one of
// the pipeline's workers; libxml2's messages on the unreadable ones are printed in path order.
std::vector<std::string> official_paths(std::vector<std::string>&& paths, ObjectKind kind,
                                        const PipelineLimits& limits);

// The latest-issue reduction of a list sorted by compare_paths: of every run of neighbours
// whose keys are equal, only the last. The key of a path is its text up to the first '_'
// after its last '/' (the whole path when there is none), so the directory part always
// belongs to it and a code never merges with a longer code that begins with it.
std::vector<std::string> keep_latest(std::vector<std::string>&& sorted);

} // namespace pellux::inventory
