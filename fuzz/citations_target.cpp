// The reference lister's per-object work on a fuzzed object, read with its read options, under
// every combination of the settings that change it (-a, -c, -f, -N, -q). File lookups go to a
// directory made once per process, so the directory index is searched with every code built.
#include "citations/lister.hpp"
#include "fuzz/fuzz_support.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace pellux;
using namespace pellux::citations;

namespace {

// A directory whose entries begin with codes the seeds build, in both letter cases, plus a few
// that only share a beginning with them.
std::string lookup_directory() {
    std::string pattern = "/tmp/pellux-fuzz-citations-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    for (const char* name :
         {"DMC-EX-A-00-00-00-00A-040A-D_001-00_EN-US.XML", "dmc-ex-a-00-00-00-00a-040a-d.xml",
          "DMC-EX-A-00-00-00-00A-0", "PMC-EX-12345-00001-00_001-00_EN-US.XML",
          "COM-EX-12345-2026-00001-Q_EN-US.XML", "ICN-EX-A-000000-A-12345-00001-A-01-1.CGM",
          "DME-KX7Q2-XYZ-EX-A-00-00-00-00A-040A-D.XML", "(null)"}) {
        std::string path = pattern + "/" + name;
        if (std::FILE* f = std::fopen(path.c_str(), "w"))
            std::fclose(f);
    }
    return pattern;
}

// One lister per combination of the settings, all looking in the same directory, which is
// removed when the process ends.
struct Listers {
    std::string directory = lookup_directory();
    std::vector<std::unique_ptr<CitationSettings>> settings;
    std::vector<std::unique_ptr<ReferenceLister>> listers;

    Listers() {
        for (int bits = 0; bits < 32; ++bits) {
            auto s = std::make_unique<CitationSettings>();
            s->codes_only = (bits & 1) != 0;
            s->content_only = (bits & 2) != 0;
            s->show_source = (bits & 4) != 0;
            s->omit_issue = (bits & 8) != 0;
            s->quiet = (bits & 16) != 0;
            listers.push_back(std::make_unique<ReferenceLister>(*s, directory));
            settings.push_back(std::move(s));
        }
    }
    ~Listers() {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
};

Listers& listers() {
    static Listers all;
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup();
    XmlDoc doc = fuzz::parse(data, size, XML_PARSE_NONET);
    Listers& all = listers();
    for (size_t i = 0; i < all.listers.size(); ++i)
        print_citations(all.listers[i]->list_document(doc.get(), "DMC-FUZZ.XML"), *all.settings[i]);
    return 0;
}
