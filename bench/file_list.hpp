// The files a benchmark helper works on: its operands from `first` on, or with "-l <list>"
// there the names in <list>, one a line (a large CSDB's names do not fit one command line).
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace pellux::bench {

// False when the list cannot be read.
inline bool files_of(int argc, char** argv, int first, std::vector<std::string>& files) {
    if (argc == first + 2 && std::string(argv[first]) == "-l") {
        std::ifstream list(argv[first + 1]);
        if (!list)
            return false;
        for (std::string name; std::getline(list, name);)
            files.push_back(name);
        return true;
    }
    files.assign(argv + first, argv + argc);
    return true;
}

} // namespace pellux::bench
