// Turning a reference into a reference to another object (-m).
#pragma once

#include "core/xml_handles.hpp"
#include "linkaudit/identity.hpp"
#include "linkaudit/update.hpp"

namespace pellux::linkaudit {

// Replaces the code of `ref` (a data or publication module reference of `kind`) and, where
// ref names them, its issue and language by those of `recode_address`, then its address
// items from the same address. With `verbose`, first prints "      Recoding to <code>...".
// When the recode address holds no identification or code of ref's kind, ref is left
// unchanged and nothing is printed (a reference never loses its code). The copies belong
// to ref's document and the replaced elements go to `removed`; the recode address is only
// read.
void recode_reference(Kind kind, xmlNode* ref, xmlNode* recode_address, bool verbose,
                      RemovedNodes& removed);

} // namespace pellux::linkaudit
