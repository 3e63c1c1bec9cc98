// The object lister's four row printers (and the header) on a fuzzed object, read with the
// lister's read options, under column sets that reach every cell and both title layouts, with
// and without the control-character replacement.
#include "fuzz/fuzz_support.hpp"
#include "inventory/columns.hpp"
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
        for (bool replace : {true, false}) {
            print_row_now(dm_row(doc.get(), path, columns, replace));
            print_row_now(pm_row(doc.get(), path, columns, replace));
        }
        print_row_now(comment_row(doc.get(), path, columns));
        print_row_now(imf_row(doc.get(), path, columns));
    }
    DmIdentRecord record;
    std::optional<MissingElement> missing;
    read_dm_ident(record, doc.get(), missing);
    return 0;
}
