// Turning a reference into a reference to another object (-m).
#pragma once

#include "core/xml_handles.hpp"
#include "linkaudit/identity.hpp"
#include "linkaudit/update.hpp"
#include "linkaudit/vocabulary.hpp"

#include <optional>
#include <string>

namespace pellux::linkaudit {

// The -m object's address as read and translated into the other vocabulary, so that each
// reference is recoded in its own vocabulary; both only read. A null address: no -m.
struct RecodeAddress {
    xmlNode* address = nullptr;
    xmlNode* translated = nullptr;

    RecodeAddress(xmlNode* read = nullptr, xmlNode* translation = nullptr)
        : address(read), translated(translation) {}
    // The one written in the vocabulary of `ref`.
    xmlNode* for_reference(const xmlNode* ref) const {
        return address_for(address, translated, ref);
    }
};

// What a target's recoding reads, kept until its write is made (a replacement that
// --keep-format leaves out is made from it then): the -m object's copy when it is the target
// itself, and the translation of its address.
struct RecodeSource {
    XmlDoc own_copy;
    XmlNode translated;
    RecodeAddress address;
};

// Replaces the code of `ref` (a data or publication module reference of `kind`) and, where
// ref names them, its issue and language by those of `recode_address`, then its address
// items from the same address. Returns the new code (built only `with_code`, else empty),
// or nullopt when the recode address holds no identification or code of ref's kind: ref is
// then left unchanged (a reference never loses its code). The copies belong to ref's
// document and the replaced elements go to `removed`; the recode address is only read.
std::optional<std::string> recode_reference(Kind kind, xmlNode* ref, xmlNode* recode_address,
                                            bool with_code, RemovedNodes& removed);

} // namespace pellux::linkaudit
