// --keep-format on fuzzed objects. The input is split as for the linkaudit target (source,
// target, optional recode object). Under each option set that writes targets back, the target
// is checked twice, once as the tool reads it without the option and once as it reads it with
// it, and:
// - both runs resolve alike, and where the keeper falls back to the whole write, the document
//   serializes to the very bytes of the plain one (what the tool writes without the option);
// - kept bytes differ from the original only inside the spans reported as replaced;
// - kept bytes parse to the canonical form of the whole write, apart from white space
//   between elements inside references.
#include "core/xml/serialize.hpp"
#include "core/xml/source_offsets.hpp"
#include "fuzz/checker_files.hpp"
#include "fuzz/fuzz_support.hpp"
#include "fuzz/keep_format_check.hpp"
#include "linkaudit/checker.hpp"
#include "linkaudit/format_keeper.hpp"

#include <string>
#include <vector>

using namespace pellux;
using namespace pellux::linkaudit;

namespace {

const char* const target_name = "DMC-TARGET.XML";

using Input = fuzz::CheckerInput;

// Registers the input's objects as the tool's source phase does and resolves the parsed
// target as read_target does; the -m object's document goes to `recode_doc`, which must
// outlive the target's write. `keeper` (null for none) watches the target's replacements.
Resolution check(Checker& checker, const Input& in, xmlDoc* target, XmlDoc& recode_doc,
                 FormatKeeper* keeper) {
    const CheckerSettings& settings = checker.settings();
    fuzz::CheckerFiles files(in);
    {
        Reporter reporter(settings, checker.registry());
        Worker worker;
        fuzz::register_object(checker, reporter, worker, files.source,
                              settings.source_object.has_value());
        if (!settings.source_object)
            fuzz::register_object(checker, reporter, worker, files.target);
    }
    if (settings.recode_object)
        recode_doc = fuzz::parse(in.has_recode ? in.recode : in.source, RECODE_READ_OPTIONS);
    TargetReport report;
    report.path = target_name;
    XmlDoc recode_copy;
    checker.resolve_document(target, {}, recode_doc.get(), report, recode_copy, keeper);
    return report.resolution;
}

void compare(const Input& in, const CheckerSettings& settings) {
    XmlDoc plain = fuzz::parse(in.target, CHECKER_READ_OPTIONS);
    ReadDocument kept_read =
        parse_xml(std::string(in.target), target_name,
                  {.parser = CHECKER_READ_OPTIONS, .true_lines = true, .keep = Keep::SPANS});
    const XmlDoc& kept_doc = kept_read.doc;
    const SourceOffsets& offsets = kept_read.offsets;
    FUZZ_CHECK((plain == nullptr) == (kept_doc == nullptr));
    if (!plain)
        return;
    Checker plain_checker(settings);
    XmlDoc plain_recode, kept_recode;
    Resolution plain_result = check(plain_checker, in, plain.get(), plain_recode, nullptr);
    Checker kept_checker(settings);
    FormatKeeper keeper(kept_doc.get(), offsets);
    Resolution kept_result = check(kept_checker, in, kept_doc.get(), kept_recode, &keeper);
    FUZZ_CHECK(plain_result == kept_result);
    if (plain_result == Resolution::FAIL)
        return;

    std::string whole;
    bool encodable = serialize_document(plain.get(), whole).ok();
    FormatKeeper::Outcome outcome = keeper.outcome();
    if (outcome.kind == FormatKeeper::Outcome::WHOLE) {
        // The fallback writes what the tool writes without the option.
        std::string again;
        FUZZ_CHECK(serialize_document(kept_doc.get(), again).ok() == encodable);
        if (encodable && keeper.exact())
            FUZZ_CHECK(again == whole);
        if (encodable && !keeper.exact())
            FUZZ_CHECK(keep_format_check::canonical(again) == keep_format_check::canonical(whole));
        return;
    }
    const std::string& original = offsets.bytes();
    const std::string& kept =
        outcome.kind == FormatKeeper::Outcome::UNCHANGED ? original : outcome.bytes;
    FUZZ_CHECK(keep_format_check::outside_difference(original, kept, outcome.splices).empty());
    if (encodable)
        FUZZ_CHECK(keep_format_check::canonical(kept) == keep_format_check::canonical(whole));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup();
    Input in = fuzz::split_checker_input(data, size);

    CheckerSettings update; // -u -e -q -v --keep-format
    update.update_refs = update.check_external_pubs = update.verbose = update.keep_format = true;
    update.quiet = true;
    compare(in, update);

    CheckerSettings recode = update; // -m <object> -s <source> -v --keep-format
    recode.check_external_pubs = false;
    recode.recode_object = "DMC-RECODE.XML";
    recode.source_object = "DMC-SOURCE.XML";
    compare(in, recode);

    CheckerSettings listing = update; // -c -e -l -n -F -u --keep-format
    listing.verbose = false;
    listing.content_only = listing.show_filename = listing.fail_on_invalid = true;
    listing.list_mode = ListMode::LIST_REFS;
    compare(in, listing);

    CheckerSettings files; // -f -c -u --keep-format (and the error messages of -q off)
    files.list_mode = ListMode::LIST_FILES;
    files.content_only = files.update_refs = files.keep_format = true;
    compare(in, files);
    return 0;
}
