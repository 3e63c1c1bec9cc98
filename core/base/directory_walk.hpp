// The depth-first directory walk that the object lister and the checker's -d -R share.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pellux {

// What the walk does after it has shown an entry to its visitor.
enum class Visit {
    NEXT,    // go on with the next entry
    TAKEN,   // the caller took the entry (an object found): go on with the next entry
    DESCEND, // walk into the entry first, if the walk is recursive and it is a directory
    STOP,    // end the whole walk at once
};

// True when a stat of `path` succeeds and reports a directory (symbolic links followed).
bool is_directory(const std::string& path);

// What a walk calls with each entry's name and path.
using WalkVisitor = std::function<Visit(std::string_view name, const std::string& path)>;

// How a walk ended.
enum class WalkEnd { FINISHED, STOPPED, UNOPENED };

// Shows each entry of `directory` to `visit` with its name and its path (`prefix` and the
// name), in the order the directory yields them, "." and ".." included. When `visit` answers
// `DESCEND`, `recursive` is on, the name is neither "." nor "..", and the path is a
// directory (symbolic links followed) that the walk is not already inside, that directory is
// walked at once, before the next entry, its entries' paths being its path, '/' and their
// names. A directory that cannot be opened yields nothing; `UNOPENED` says so for the
// first one. `STOPPED` when `visit` ended the walk. A directory reached again under another
// path is walked again, except one whose earlier walk had no entry TAKEN and would have none
// again (every directory it passed over for being walked already is being walked now too):
// links can lead into one directory under 2^n paths.
WalkEnd walk_tree(const std::string& directory, const std::string& prefix, bool recursive,
                  const WalkVisitor& visit);

} // namespace pellux
