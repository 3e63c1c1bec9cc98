// The object lister's rows of the four kinds (and the header) on a fuzzed object, read with
// the lister's read options, made and printed as its workers and committer do, under column
// sets that reach every cell and both title layouts, with and without the control-character
// replacement.
#include "core/run/output.hpp"
#include "fuzz/fuzz_support.hpp"
#include "inventory/columns.hpp"
#include "inventory/discovery.hpp"
#include "inventory/rows.hpp"

using namespace pellux;
using namespace pellux::inventory;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup();
    XmlDoc doc = fuzz::parse(data, size, 0);
    if (!doc)
        return 0;
    static const unsigned column_sets[] = {
        SHOW_ALL_BUT_TITLE,              // -A: both title cells
        SHOW_ALL_BUT_TITLE | SHOW_TITLE, // -A -T: the single title
        SHOW_FILENAME,                   // the default
        SHOW_TECH_NAME,                  // one of the two title cells alone
        SHOW_INFO_NAME | SHOW_DATE,
        0,
    };
    const std::string path = "DMC-FUZZ.XML";
    for (unsigned columns : column_sets) {
        print_header(columns);
        for (ObjectKind kind : {ObjectKind::DATA_MODULE, ObjectKind::PUB_MODULE,
                                ObjectKind::COMMENT, ObjectKind::ICN_METADATA}) {
            for (bool replace : {true, false})
                print_row(object_row(kind, doc.get(), path, columns, replace));
        }
    }
    StandardStreams::get().flush();
    DmIdentRecord record;
    std::optional<MissingElement> missing;
    read_dm_ident(record, doc.get(), missing);
    return 0;
}
