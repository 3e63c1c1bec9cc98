#include "core/base/result.hpp"

#include <cstring>

namespace pellux {

Result Result::from_errno(int error) {
    return failed(std::strerror(error));
}

} // namespace pellux
