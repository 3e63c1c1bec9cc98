// pellux-bench-gen: writes a synthetic CSDB for the benchmark (see run.sh).
#include "bench/synthetic_csdb.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Handed to write_mixed_set, which refuses a total it cannot split into four kinds within this
// limit; 40960, four times the limit, still fits.
constexpr unsigned MAX_OBJECTS_PER_KIND = 10240; // the object lister's limit per kind

void usage() {
    std::fputs("Usage: pellux-bench-gen [-r refs] [-s seed] [-z bytes] refs|dense|bigpm|mixed <N> "
               "<dir>\n"
               "\n"
               "  refs   N data modules with <refs> references each (default 10, at most\n"
               "         10000), the publication modules they name and their ICN files\n"
               "  dense  the refs set of N data modules with 10 references each, and one\n"
               "         more data module with <refs> references (at most 1000000)\n"
               "  bigpm  the refs set of N data modules with 10 references each, and one\n"
               "         more publication module with <refs> references (at most 1000000)\n"
               "  mixed  N objects: data modules, publication modules, comments and ICN\n"
               "         metadata files, none of the four kinds above 10240\n"
               "  -s     seed of the generator (default 1)\n"
               "  -z     approximate size of a data module in bytes (default 16384)\n",
               stderr);
}

// Accepts a whole decimal string and nothing less: "12x" stops short of the terminator and an
// empty string converts nothing, so both give false. errno is cleared first because strtoul
// reports overflow through it and does not reset it on success. `value` is overwritten on failure
// too.
bool parse_number(const char* text, unsigned long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

} // namespace

int main(int argc, char** argv) {
    pellux::bench::Options options;
    unsigned long value = 0;
    int c;
    while ((c = getopt(argc, argv, "r:s:z:h")) != -1) {
        switch (c) {
        case 'r':
            // The range test runs on the unsigned long, before the cast to unsigned could drop
            // high bits.
            if (!parse_number(optarg, value) || value == 0 || value > 1000000) {
                usage();
                return 2;
            }
            options.references = static_cast<unsigned>(value);
            break;
        case 's':
            if (!parse_number(optarg, value)) {
                usage();
                return 2;
            }
            options.seed = value;
            break;
        case 'z':
            // Zero is allowed: a data module then still gets one section, since the size is a goal
            // for filler and not a limit.
            if (!parse_number(optarg, value) || value > (1ul << 28)) {
                usage();
                return 2;
            }
            options.target_size = value;
            break;
        // Both -h and getopt's '?' for a bad option end here; the exit status tells them apart.
        default:
            usage();
            return c == 'h' ? 0 : 2;
        }
    }
    if (argc - optind != 3 || !parse_number(argv[optind + 1], value) || value == 0 ||
        value > 1000000) {
        usage();
        return 2;
    }
    const std::string kind = argv[optind];
    const unsigned n = static_cast<unsigned>(value);
    // The constructor does not touch the disk, so a kind refused below leaves no directory behind.
    pellux::bench::SyntheticCsdb csdb(argv[optind + 2], options);
    bool ok;
    if (kind == "refs" || kind == "dense") {
        // In this set each data module carries the full count, hence a lower cap than the general
        // one of -r.
        if (kind == "refs" && options.references > 10000) {
            usage();
            return 2;
        }
        ok = kind == "refs" ? csdb.write_reference_set(n) : csdb.write_dense_set(n);
    } else if (kind == "bigpm") {
        ok = csdb.write_big_pub_module_set(n);
    } else if (kind == "mixed") {
        ok = csdb.write_mixed_set(n, MAX_OBJECTS_PER_KIND);
    } else {
        usage();
        return 2;
    }
    // Status 1 means the set could not be written, 2 a command line that was refused.
    if (!ok) {
        std::fprintf(stderr, "pellux-bench-gen: %s\n", csdb.error().c_str());
        return 1;
    }
    const pellux::bench::Counts& k = csdb.counts();
    std::printf("%u data modules (%u in the older vocabulary), %u publication modules, "
                "%u comments, %u ICN metadata files, %u ICN files; %lu references, %lu broken; "
                "%lu references of other kinds, %lu broken\n",
                k.data_modules, k.old_vocabulary, k.publication_modules, k.comments, k.icn_metadata,
                k.icn_files, k.references, k.broken, k.kind_references, k.kind_broken);
    return 0;
}
