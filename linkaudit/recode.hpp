// Turning a reference into a reference to another object (-m).
#pragma once

#include "core/xml/xml_handles.hpp"
#include "linkaudit/identity.hpp"
#include "linkaudit/update.hpp"

#include <optional>
#include <string>

namespace pellux::linkaudit {

// Replaces the code of `ref` (a data or publication module reference of `kind`) and, where
// ref names them, its issue and language by those of `recode_address`, then its address
// items from the same address. Returns the new code (built only `with_code`, else empty),
// or nullopt when the recode address holds no identification or code of ref's kind: ref is
// then left unchanged (a reference never loses its code). Each copy is written in ref's own
// vocabulary (see translated_address). The copies belong to ref's document and the replaced
// elements go to `removed`, each replacement through replace_node with `observer`; the recode
// address is only read.
std::optional<std::string> recode_reference(Kind kind, xmlNode* ref, xmlNode* recode_address,
                                            bool with_code, RemovedNodes& removed,
                                            ReplacementObserver* observer);

} // namespace pellux::linkaudit
