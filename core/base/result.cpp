/*
 * Turns an errno value into a Cause holding its own copy of strerror's text.
 */
#include "core/base/result.hpp"

#include <cstring>

namespace pellux {

Cause Cause::of_errno(int error, const char* step) {
    return {std::strerror(error), error, step};
}

} // namespace pellux
