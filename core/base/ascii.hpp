// ASCII letter case, as the C locale's strcasecmp and strncasecmp see it: only 'A' to 'Z'
// have another case; every other byte is itself.
#pragma once

#include <string>

namespace pellux {

// `c` lower-cased when it is an ASCII capital letter, else `c`.
inline char fold_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` with its ASCII capital letters lower-cased.
inline std::string fold_ascii(std::string text) {
    for (char& c : text)
        c = fold_ascii(c);
    return text;
}

} // namespace pellux
