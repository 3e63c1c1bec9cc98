/*
 * Builds a synthetic S1000D data set as XML text and writes it, one file per object, into a single
 * directory. A set writer first creates the directory and fixes the ICN count, then plans modules
 * and publication modules, and then writes the files. That order matters: references draw their
 * targets from the plans, and the planned files point into modules_, which must not change once
 * they exist. Choices come from one seeded generator, so an added or removed draw shifts the
 * content after it. The text builders append to a string and raise counts_ as they go; the first
 * failed write ends the set with its reason in error_.
 */
#include "bench/synthetic_csdb.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace pellux::bench {

namespace {

// References take a language by pointer, and these constants outlive any call that is handed their
// address.
constexpr Language EN{"en", "US"};
constexpr Language DE{"de", "DE"};
constexpr Language FR{"fr", "FR"};
constexpr Language WRONG{"fr", "CA"}; // never generated: a reference in it is broken

// What a module's information code decides: `code` and `item_location` go into its file name and
// its code element, `name` into its title, and `procedure` selects the procedural or the
// descriptive schema and body.
struct InfoCode {
    const char* code;
    const char* item_location;
    const char* name;
    bool procedure;
};

// info_of repeats the length of this table as the literal 7. Its first entry is the one
// descriptive kind, so about one module in seven is a description, module 0 among them.
constexpr InfoCode INFO_CODES[] = {
    {"040", "D", "Description", false},      {"100", "A", "Operation", true},
    {"200", "A", "Servicing", true},         {"300", "A", "Examination", true},
    {"420", "A", "Fault isolation", true},   {"520", "A", "Remove procedure", true},
    {"720", "A", "Install procedure", true},
};

// The length, 24, is repeated as a literal in tech_of, pub_module and write_icn_metadata; a name
// added or removed here must be matched there.
constexpr const char* TECH_NAMES[] = {
    "Battery pack",
    "Motor",
    "Propeller",
    "Landing gear",
    "Camera gimbal",
    "Flight controller",
    "GPS receiver",
    "Radio link",
    "Arm",
    "Top cover",
    "Charging station",
    "Power distribution board",
    "Speed controller",
    "Obstacle sensor",
    "Navigation light",
    "Payload bay",
    "Antenna",
    "Cooling fan",
    "Wiring harness",
    "Remote controller",
    "Data logger",
    "Parachute unit",
    "Compass",
    "Barometer",
};

// Each word starts with a lower-case ASCII letter, which sentence() relies on to capitalise it,
// and holds no character that XML would need escaped.
constexpr const char* WORDS[] = {
    "the",      "pack",        "motor",     "arm",       "cover",     "screw",    "connector",
    "cable",    "check",       "that",      "is",        "in",        "on",       "with",
    "and",      "to",          "of",        "each",      "before",    "after",    "flight",
    "airframe", "bracket",     "torque",    "seal",      "housing",   "sensor",   "signal",
    "voltage",  "temperature", "remove",    "install",   "examine",   "clean",    "replace",
    "tighten",  "loosen",      "hold",      "turn",      "push",      "pull",     "lift",
    "align",    "mark",        "record",    "damage",    "crack",     "wear",     "corrosion",
    "lead",     "latch",       "strap",     "bay",       "port",      "blade",    "hub",
    "nut",      "washer",      "bolt",      "gasket",    "clip",      "tie",      "shaft",
    "bearing",  "rotor",       "stator",    "board",     "firmware",  "software", "operator",
    "station",  "charger",     "cell",      "gauge",     "indicator", "light",    "switch",
    "mode",     "position",    "direction", "clockwise", "surface",   "edge",     "slot",
};
// Taken from the table, so words can be added freely, though this changes the text that a given
// seed produces.
constexpr unsigned WORD_COUNT = sizeof(WORDS) / sizeof(WORDS[0]);

// Three modules in a row share a code and the seven codes repeat every 21 modules: 0 to 2 give
// "040", 3 gives "100", 21 gives "040" again.
const InfoCode& info_of(unsigned k) {
    return INFO_CODES[(k / 3) % 7];
}
// Moves on once per full round of the information codes, so one piece of equipment gets all seven
// kinds of module: 0 to 20 are the battery pack, 21 to 41 the motor, and 504 starts over.
const char* tech_of(unsigned k) {
    return TECH_NAMES[(k / 21) % 24];
}

// Pads with zeros to at least `width` digits and does not cut a longer value: num(7, 3) is "007"
// and num(123456, 5) is "123456". The buffer has room for any 32-bit value at the widths used
// here.
std::string num(unsigned value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*u", width, value);
    return buf;
}

// The code fields of module k: unique for every k below 60000000 (the disassembly code counts
// the six hundred thousands, so the modules below 600000 keep the codes they always had).
struct Fields {
    std::string system, sub_system, sub_sub_system, assy, disassy;
};
// Splits k like a number with mixed bases 60, 10, 10, 100 and 100, which is where the limit of
// 60000000 comes from. For k = 7325 the fields are "05", "2", "2", "01" and "00".
Fields fields_of(unsigned k) {
    return {num(k % 60, 2), num((k / 60) % 10, 1), num((k / 600) % 10, 1), num((k / 6000) % 100, 2),
            num((k / 600000) % 100, 2)};
}

// The code as file names spell it; module 0 gives "BNCH-A-00-00-00-00A-040A-D". It has to agree
// with the attributes current_dm_code writes for the same k, the learn suffix included, or a
// reference would not match the file it names.
std::string dm_code_body(unsigned k, bool learn) {
    const Fields f = fields_of(k);
    const InfoCode& info = info_of(k);
    std::string code = "BNCH-A-" + f.system + "-" + f.sub_system + f.sub_sub_system + "-" + f.assy +
                       "-" + f.disassy + "A-" + info.code + "A-" + info.item_location;
    if (learn)
        code += "-H10A";
    return code;
}

// Converts ASCII letters by arithmetic, independent of the locale; used where a file name needs
// capitals and the XML has lower case.
std::string upper(const char* s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Issue and language are part of the name, so the files of one module do not overwrite each other.
// Issue 1 of module 0 in English is "DMC-BNCH-A-00-00-00-00A-040A-D_001-00_EN-US.XML". The
// extension prefix carries the same producer and code as the extension elements inside the
// documents.
std::string dm_file_name(const DmFile& f) {
    const Module& m = *f.module;
    std::string name = m.extension ? "DME-BNCHX-EXT01-" : "DMC-";
    name += dm_code_body(m.index, m.learn);
    name += "_" + num(f.issue, 3) + "-00_" + upper(f.language.iso) + "-" +
            upper(f.language.country) + ".XML";
    return name;
}

// Shared by graphics, ICN files and ICN metadata, so that all three spell number n the same way.
std::string icn_name(unsigned n) {
    return "ICN-BNCH-A-000000-A-BNCH1-" + num(n, 5) + "-A-001-01";
}

// Days stop at 28, so the date exists in whichever month is drawn.
std::string date_attrs(unsigned year, Rng& rng) {
    return "year=\"" + std::to_string(year) + "\" month=\"" + num(1 + rng.below(12), 2) +
           "\" day=\"" + num(1 + rng.below(28), 2) + "\"";
}

// The issue date of issue `issue` of module k: a function of the two, so that references
// carry the date of the object they name (the checker's update mode then finds little to
// change, as in a maintained CSDB), apart from the stale ones.
std::string module_date(unsigned k, unsigned issue) {
    // A generator of its own leaves the shared sequence untouched, so asking for a date has no
    // effect on other content. The shift keeps the issue in the low byte, giving each pair its own
    // seed, and widening k first keeps its high bits.
    Rng rng((static_cast<std::uint64_t>(k) << 8) + issue);
    // The year follows the issue, 2020 for issue 1 and 2021 for issue 2, so a later issue has a
    // later date.
    return date_attrs(2019 + issue, rng);
}

// Appends 8 to 18 words and leaves a space after the full stop, ready for the next sentence;
// text() removes the last one.
void sentence(std::string& out, Rng& rng) {
    const unsigned words = 8 + rng.below(11);
    for (unsigned i = 0; i < words; ++i) {
        const char* w = WORDS[rng.below(WORD_COUNT)];
        if (i == 0) {
            // Capitalises the first letter by its distance from 'a'; the rest of the word follows
            // from its second character.
            out += static_cast<char>(w[0] - 'a' + 'A');
            out += w + 1;
        } else {
            out += ' ';
            out += w;
        }
    }
    out += ". ";
}

// `sentences` must be at least 1: with none, the pop_back below would remove a character that the
// caller had written.
void text(std::string& out, Rng& rng, unsigned sentences) {
    for (unsigned i = 0; i < sentences; ++i)
        sentence(out, rng);
    out.pop_back(); // the space after the last full stop
}

// Writes no indentation of its own, so the caller puts it in front; the element ends with a
// newline. These are the same values that dm_code_body joins with hyphens.
void current_dm_code(std::string& out, unsigned k, bool learn) {
    const Fields f = fields_of(k);
    const InfoCode& info = info_of(k);
    out += "<dmCode modelIdentCode=\"BNCH\" systemDiffCode=\"A\" systemCode=\"" + f.system +
           "\" subSystemCode=\"" + f.sub_system + "\" subSubSystemCode=\"" + f.sub_sub_system +
           "\" assyCode=\"" + f.assy + "\" disassyCode=\"" + f.disassy +
           "\" disassyCodeVariant=\"A\" infoCode=\"" + info.code +
           "\" infoCodeVariant=\"A\" itemLocationCode=\"" + info.item_location + "\"";
    if (learn)
        out += " learnCode=\"H10\" learnEventCode=\"A\"";
    out += "/>\n";
}

// The older vocabulary holds the code in nested elements instead of attributes. The indent is a
// parameter because the block stands at different depths in a module's own address and in a
// reference.
void old_avee(std::string& out, const std::string& indent, unsigned k) {
    const Fields f = fields_of(k);
    const InfoCode& info = info_of(k);
    const std::string i2 = indent + "  ";
    out += indent + "<avee>\n";
    out += i2 + "<modelic>BNCH</modelic>\n" + i2 + "<sdc>A</sdc>\n";
    out += i2 + "<chapnum>" + f.system + "</chapnum>\n";
    out += i2 + "<section>" + f.sub_system + "</section>\n";
    out += i2 + "<subsect>" + f.sub_sub_system + "</subsect>\n";
    out += i2 + "<subject>" + f.assy + "</subject>\n";
    out += i2 + "<discode>" + f.disassy + "</discode>\n" + i2 + "<discodev>A</discodev>\n";
    out += i2 + "<incode>" + info.code + "</incode>\n" + i2 + "<incodev>A</incodev>\n";
    out += i2 + "<itemloc>" + info.item_location + "</itemloc>\n";
    out += indent + "</avee>\n";
}

// Opens `element` and leaves it open: the caller adds the business rules reference and the quality
// assurance part, then writes the closing tag itself.
void status_parties(std::string& out, const char* element) {
    out += "    <" + std::string(element) + " issueType=\"new\">\n";
    out += "      <security securityClassification=\"01\"/>\n";
    out += "      <responsiblePartnerCompany enterpriseCode=\"BNCH1\">\n"
           "        <enterpriseName>Bench Aerial Systems</enterpriseName>\n"
           "      </responsiblePartnerCompany>\n"
           "      <originator enterpriseCode=\"BNCH2\">\n"
           "        <enterpriseName>Bench Aerial Systems Technical Publications</enterpriseName>\n"
           "      </originator>\n"
           "      <applic>\n"
           "        <displayText>\n"
           "          <simplePara>W2, W2X</simplePara>\n"
           "        </displayText>\n"
           "      </applic>\n";
}

// Ends inside the quoted schema location. Each user appends the rest of the path, the closing
// quote and the end of the tag.
constexpr const char* XSI = "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                            "xsi:noNamespaceSchemaLocation=\"http://www.s1000d.org/";

} // namespace

// This is SplitMix64: the state moves by a fixed odd step, wrapping on overflow, and the result is
// a scrambled copy of it. Any seed works, zero included, and neighbouring seeds give unrelated
// values, which module_date needs because its seeds lie close together.
std::uint64_t Rng::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Stores its arguments and seeds the generator; the directory is made later, by the set writers.
SyntheticCsdb::SyntheticCsdb(std::string dir, const Options& options)
    : dir_(std::move(dir)), options_(options), rng_(options.seed) {}

// `files` counts files, not modules: a module with two issues in two languages accounts for four.
// Modules are added until the plan reaches the number, and what the last one plans beyond it is
// cut off in the second pass, so dm_files_ ends up with exactly `files` entries.
void SyntheticCsdb::plan_modules(unsigned files, unsigned old_percent) {
    modules_.clear();
    dm_files_.clear();
    // Each module yields at least one file, so `files` is enough room for both vectors.
    modules_.reserve(files);
    dm_files_.reserve(files);
    for (std::size_t k = 0, planned = 0; planned < files; ++k) {
        Module m;
        m.index = static_cast<unsigned>(k);
        // Module 0 is the business rules module that every other one names.
        m.old_vocabulary = k != 0 && rng_.percent(old_percent);
        // These two traits follow from the index and take no draw: modules 41, 138, 235 and so on
        // have a learn code, and 107, 318 and so on an extension.
        m.learn = k % 97 == 41;
        m.extension = k % 211 == 107;
        // Of the modules after the first, 85 in 100 have one issue, 10 have two and 5 have three.
        // Module 0 stays at one issue in English because the business rules references name
        // exactly that.
        const unsigned issue_roll = rng_.below(100);
        m.issues = k == 0 ? 1 : issue_roll < 85 ? 1 : issue_roll < 95 ? 2 : 3;
        m.languages.push_back(EN);
        // One roll settles both languages: below 3 adds German and French, 3 to 9 adds German
        // alone, and the rest stay English. French therefore does not occur without German.
        const unsigned lang_roll = rng_.below(100);
        if (k != 0 && lang_roll < 10)
            m.languages.push_back(DE);
        if (k != 0 && lang_roll < 3)
            m.languages.push_back(FR);
        planned += m.issues * m.languages.size();
        modules_.push_back(m);
    }
    // Filled in a second pass: modules_ no longer moves, so the pointers stay good.
    for (const Module& m : modules_)
        for (unsigned issue = 1; issue <= m.issues; ++issue)
            for (const Language& lang : m.languages)
                if (dm_files_.size() < files)
                    dm_files_.push_back({&m, issue, lang});
}

// Numbers run from 1 without gaps, so the size of pms_ is also the highest planned number;
// pm_reference and write_big_pub_module_set count on from there.
void SyntheticCsdb::plan_pub_modules(unsigned count) {
    pms_.clear();
    for (unsigned n = 1; n <= count; ++n)
        pms_.push_back({n, rng_.percent(20) ? 2u : 1u});
}

// Creates the output directory and any missing parents, as mkdir -p does.
bool SyntheticCsdb::make_dir() {
    // The search starts at 1 to step over the slash of an absolute path: "/a/b" makes "/a", then
    // "/a/b". The last round finds no slash, takes the whole path and returns before npos + 1
    // could wrap round to 0.
    for (std::size_t slash = dir_.find('/', 1);; slash = dir_.find('/', slash + 1)) {
        const std::string part = dir_.substr(0, slash);
        // A directory that already exists is accepted, so a set can be written into the same place
        // again.
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            error_ = part + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos)
            return true;
    }
}

// Replaces a file of the same name. Empty content is a success and still creates the file, which
// write_icn_files depends on.
bool SyntheticCsdb::write_file(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        error_ = path + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts as well, because buffered data may reach the disk only at that point.
    if (std::fclose(f) != 0 || !ok) {
        error_ = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Decides whether a reference to a fragment, an applicability, a figure or an ICN is broken, and
// counts it in the same step. Call it once for each such reference that is really written, and
// write the broken target when it returns true, or the printed totals no longer fit the files.
bool SyntheticCsdb::kind_broken() {
    ++counts_.kind_references;
    const bool broken = rng_.percent(5);
    counts_.kind_broken += broken;
    return broken;
}

// Appends one reference in the vocabulary of the document that holds it, whatever the target's own
// is. An issue of 0 or a null language leaves that part out, and the fragment is used in the
// current vocabulary only. It counts the reference, but a broken one is for the caller to count.
// No newline follows the end tag, so running text can go on directly with a full stop.
void SyntheticCsdb::dm_reference(std::string& out, const char* indent, bool old,
                                 const Module& target, int issue, const Language* lang,
                                 bool broken_target, const std::string& fragment) {
    const std::string in(indent);
    // Lands well past the planned modules and past the extra one of the dense set, which takes the
    // index right after them. With 500 modules planned the range is 1500 to 101499.
    const unsigned k = broken_target
                           ? static_cast<unsigned>(modules_.size()) + 1000 + rng_.below(100000)
                           : target.index;
    // The drawn target's learn code and extension do not belong to the invented index, so a broken
    // reference drops them.
    const bool learn = !broken_target && target.learn;
    const bool extension = !broken_target && target.extension;
    ++counts_.references;
    if (old) {
        out += in + "<refdm>\n";
        if (extension)
            out += in + "  <dmcextension>\n" + in + "    <dmeproducer>BNCHX</dmeproducer>\n" + in +
                   "    <dmecode>EXT01</dmecode>\n" + in + "  </dmcextension>\n";
        old_avee(out, in + "  ", k);
        out += in + "  <dmtitle>\n" + in + "    <techname>" + tech_of(k) + "</techname>\n" + in +
               "    <infoname>" + info_of(k).name + "</infoname>\n" + in + "  </dmtitle>\n";
        if (issue > 0)
            out += in + "  <issno issno=\"" + num(static_cast<unsigned>(issue), 3) +
                   "\" inwork=\"00\"/>\n";
        if (lang != nullptr)
            out += in + "  <language language=\"" + lang->iso + "\" country=\"" + lang->country +
                   "\"/>\n";
        out += in + "</refdm>";
        return;
    }
    out += in + (fragment.empty() ? "<dmRef>" : "<dmRef referredFragment=\"" + fragment + "\">") +
           "\n" + in + "  <dmRefIdent>\n";
    if (extension)
        out += in + "    <identExtension extensionProducer=\"BNCHX\" extensionCode=\"EXT01\"/>\n";
    out += in + "    ";
    current_dm_code(out, k, learn);
    if (issue > 0)
        out += in + "    <issueInfo issueNumber=\"" + num(static_cast<unsigned>(issue), 3) +
               "\" inWork=\"00\"/>\n";
    if (lang != nullptr)
        out += in + "    <language languageIsoCode=\"" + lang->iso + "\" countryIsoCode=\"" +
               lang->country + "\"/>\n";
    out += in + "  </dmRefIdent>\n";
    out += in + "  <dmRefAddressItems>\n" + in + "    <dmTitle>\n" + in + "      <techName>" +
           tech_of(k) + "</techName>\n" + in + "      <infoName>" + info_of(k).name +
           "</infoName>\n" + in + "    </dmTitle>\n";
    // Normally this is the date the target's own file carries, computed again from index and
    // issue. One in twenty gets a stale date in 2018, before the earliest issue year of 2020.
    // Without an issue there is no date to give.
    if (issue > 0)
        out += in + "    <issueDate " +
               (rng_.percent(5) ? date_attrs(2018, rng_)
                                : module_date(k, static_cast<unsigned>(issue))) +
               "/>\n";
    out += in + "  </dmRefAddressItems>\n" + in + "</dmRef>";
}

// Counts its own broken references, as reference() returns straight after calling it.
void SyntheticCsdb::pm_reference(std::string& out, const char* indent, bool old) {
    const std::string in(indent);
    const PubModule& pm = pms_[rng_.below(static_cast<unsigned>(pms_.size()))];
    const bool broken = rng_.percent(4);
    counts_.broken += broken;
    ++counts_.references;
    // A broken number lies past the planned ones: with 10 publication modules planned it is
    // between 11 and 910.
    const unsigned number =
        broken ? static_cast<unsigned>(pms_.size()) + 1 + rng_.below(900) : pm.number;
    // Three in four references carry issue and language, which appear together or not at all. The
    // issue is the module's latest, since write_pub_modules writes every issue from 1 up to it.
    const bool with_issue = rng_.percent(75);
    const std::string issue = num(pm.issues, 3);
    if (old) {
        out += in + "<refpm>\n" + in + "  <pmc>\n" + in + "    <modelic>BNCH</modelic>\n" + in +
               "    <pmissuer>BNCH1</pmissuer>\n" + in + "    <pmnumber>" + num(number, 5) +
               "</pmnumber>\n" + in + "    <pmvolume>00</pmvolume>\n" + in + "  </pmc>\n" + in +
               "  <pmtitle>Maintenance manual " + std::to_string(number) + "</pmtitle>\n";
        if (with_issue)
            out += in + "  <issno issno=\"" + issue + "\" inwork=\"00\"/>\n" + in +
                   "  <language language=\"en\" country=\"US\"/>\n";
        out += in + "</refpm>";
        return;
    }
    out += in + "<pmRef>\n" + in + "  <pmRefIdent>\n" + in +
           "    <pmCode modelIdentCode=\"BNCH\" pmIssuer=\"BNCH1\" pmNumber=\"" + num(number, 5) +
           "\" pmVolume=\"00\"/>\n";
    if (with_issue)
        out += in + "    <issueInfo issueNumber=\"" + issue + "\" inWork=\"00\"/>\n" + in +
               "    <language languageIsoCode=\"en\" countryIsoCode=\"US\"/>\n";
    out += in + "  </pmRefIdent>\n" + in + "  <pmRefAddressItems>\n" + in +
           "    <pmTitle>Maintenance manual " + std::to_string(number) + "</pmTitle>\n" + in +
           "  </pmRefAddressItems>\n" + in + "</pmRef>";
}

// One reference of a data module: four in five name a data module (an existing issue and
// language, or none of them), one in five a publication module; about one in twenty is
// broken (a missing module, an issue or a language that does not exist).
void SyntheticCsdb::reference(std::string& out, const char* indent, bool old, bool inline_ref) {
    // References in running text skip this branch, and the draw with it, so they name data modules
    // only.
    if (!inline_ref && rng_.percent(20)) {
        pm_reference(out, indent, old);
        return;
    }
    const Module& target = modules_[rng_.below(static_cast<unsigned>(modules_.size()))];
    // The roll sorts the reference: 0 to 2 a missing module, 3 a missing issue, 4 a missing
    // language, 5 to 24 neither issue nor language, and 25 to 99 both as drawn. Issue and language
    // are drawn before the roll is looked at, so these cases use the same number of draws up to
    // here.
    const unsigned roll = rng_.below(100);
    int issue = static_cast<int>(1 + rng_.below(target.issues));
    const Language* lang =
        &target.languages[rng_.below(static_cast<unsigned>(target.languages.size()))];
    bool missing = false;
    if (roll < 3) {
        missing = true;
    } else if (roll < 4) {
        // One past the last issue: a module with three issues is asked for issue 004.
        issue = static_cast<int>(target.issues) + 1;
    } else if (roll < 5) {
        lang = &WRONG;
    } else if (roll < 25) {
        issue = 0;
        lang = nullptr;
    }
    // Matches the three broken cases above; moving their limits means changing this 5 too.
    counts_.broken += roll < 5;
    // One in three references in running text to a module of the current vocabulary names a
    // fragment of it: its first section, which every such module has, or (when broken) one
    // it does not have.
    std::string fragment;
    // The test order matters, because kind_broken counts what it is asked and must be reached only
    // when a fragment will be written. Modules of the older vocabulary are left out as targets
    // since their sections have no ids.
    if (inline_ref && !old && !missing && !target.old_vocabulary && rng_.percent(33))
        fragment = kind_broken() ? "par-9999" : "par-0001";
    dm_reference(out, indent, old, target, issue, lang, missing, fragment);
}

// Produces the whole document for one issue and language of a module. The header is written in one
// of two vocabularies, and both branches stop just inside the open refs element, from where the
// code is shared and picks element names by `old` and `proc`.
std::string SyntheticCsdb::data_module(const DmFile& file) {
    const Module& m = *file.module;
    const InfoCode& info = info_of(m.index);
    const bool old = m.old_vocabulary;
    const bool proc = info.procedure;
    // Spreads sizes evenly by an eighth either way: the default of 16384 gives a goal between
    // 14336 and 18432 bytes.
    const std::size_t target = options_.target_size * 7 / 8 +
                               rng_.below(static_cast<unsigned>(options_.target_size / 4 + 1));
    // One reference goes to the business rules module; the rest is halved between the refs list
    // and the running text, the list taking the odd one. Ten references make 1 + 5 + 4. With none
    // asked for, the business rules element stays empty as well.
    const unsigned others = options_.references > 0 ? options_.references - 1 : 0;
    const unsigned in_refs = others - others / 2;
    std::string out;
    // The margin is for the section that carries the text past its goal.
    out.reserve(target + 4096);
    const std::string issue = num(file.issue, 3);
    const std::string date = module_date(m.index, file.issue);
    const std::string schema = proc ? "proced.xsd" : "descript.xsd";
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (old) {
        out += std::string("<dmodule ") + XSI + "S1000D_2-3/xml_schema_flat/" + schema + "\">\n";
        out += "  <idstatus>\n    <dmaddres>\n";
        if (m.extension)
            out += "      <dmcextension>\n        <dmeproducer>BNCHX</dmeproducer>\n"
                   "        <dmecode>EXT01</dmecode>\n      </dmcextension>\n";
        out += "      <dmc>\n";
        old_avee(out, "        ", m.index);
        out += "      </dmc>\n      <dmtitle>\n        <techname>" + std::string(tech_of(m.index)) +
               "</techname>\n        <infoname>" + info.name + "</infoname>\n      </dmtitle>\n";
        out += "      <issno issno=\"" + issue + "\" inwork=\"00\" type=\"" +
               (file.issue == 1 ? "new" : "changed") + "\"/>\n";
        out += "      <issdate " + date + "/>\n";
        out += "      <language language=\"" + std::string(file.language.iso) + "\" country=\"" +
               file.language.country + "\"/>\n    </dmaddres>\n";
        out += "    <status>\n      <security class=\"01\"/>\n"
               "      <rpc rpcname=\"Bench Aerial Systems\">BNCH1</rpc>\n"
               "      <orig origname=\"Bench Aerial Systems Technical Publications\">BNCH2</orig>\n"
               "      <applic>\n        <type>applic</type>\n        <model model=\"W2\"/>\n"
               "      </applic>\n      <brexref>\n";
        // Module 0 has issue 1 in English by plan, so this reference finds its file. It is written
        // in the older form because this document is, although module 0 itself is not.
        if (options_.references > 0)
            dm_reference(out, "        ", true, modules_[0], 1, &EN, false);
        out += "\n      </brexref>\n      <qa>\n        <firstver type=\"tabtop\"/>\n"
               "      </qa>\n    </status>\n  </idstatus>\n  <content>\n    <refs>\n";
    } else {
        out += std::string("<dmodule ") + XSI + "S1000D_4-2/xml_schema_flat/" + schema + "\">\n";
        out += "  <identAndStatusSection>\n    <dmAddress>\n      <dmIdent>\n";
        if (m.extension)
            out +=
                "        <identExtension extensionProducer=\"BNCHX\" extensionCode=\"EXT01\"/>\n";
        out += "        ";
        current_dm_code(out, m.index, m.learn);
        out += "        <language languageIsoCode=\"" + std::string(file.language.iso) +
               "\" countryIsoCode=\"" + file.language.country + "\"/>\n";
        out += "        <issueInfo issueNumber=\"" + issue + "\" inWork=\"00\"/>\n";
        out += "      </dmIdent>\n      <dmAddressItems>\n        <issueDate " + date + "/>\n";
        out += "        <dmTitle>\n          <techName>" + std::string(tech_of(m.index)) +
               "</techName>\n          <infoName>" + info.name + "</infoName>\n";
        out += "        </dmTitle>\n      </dmAddressItems>\n    </dmAddress>\n";
        status_parties(out, "dmStatus");
        out += "      <brexDmRef>\n";
        if (options_.references > 0)
            dm_reference(out, "        ", false, modules_[0], 1, &EN, false);
        out += "\n      </brexDmRef>\n      <qualityAssurance>\n"
               "        <firstVerification verificationType=\"tabtop\"/>\n"
               "      </qualityAssurance>\n";
        if (file.issue > 1)
            out += "      <reasonForUpdate id=\"rfu-0001\">\n        <simplePara>Figures and "
                   "steps brought in line with the current build standard.</simplePara>\n"
                   "      </reasonForUpdate>\n";
        // Defines app-0001, which paragraphs of the current vocabulary point to; app-0009, the
        // broken choice, is not defined anywhere in the document.
        out += "    </dmStatus>\n  </identAndStatusSection>\n  <content>\n"
               "    <referencedApplicGroup>\n      <applic id=\"app-0001\">\n"
               "        <displayText>\n          <simplePara>W2X</simplePara>\n"
               "        </displayText>\n      </applic>\n    </referencedApplicGroup>\n"
               "    <refs>\n";
    }
    for (unsigned i = 0; i < in_refs; ++i) {
        reference(out, "      ", old, false);
        out += "\n";
    }
    out += "    </refs>\n";

    // The body: sections of paragraphs; the remaining references stand in the running text
    // of the first paragraphs, one figure in the first section, filler up to the size.
    const char* body = old ? (proc ? "proced" : "descript") : (proc ? "procedure" : "description");
    const char* section =
        old ? (proc ? "step1" : "para0") : (proc ? "proceduralStep" : "levelledPara");
    out += "    <" + std::string(body) + ">\n";
    // Procedures wrap their steps in a main part that is opened here and closed by tail_close;
    // descriptions have no such layer.
    if (proc && !old)
        out += "      <preliminaryRqmts>\n        <reqCondGroup>\n          <noConds/>\n"
               "        </reqCondGroup>\n        <reqSupportEquips>\n          <noSupportEquips/>\n"
               "        </reqSupportEquips>\n        <reqSupplies>\n          <noSupplies/>\n"
               "        </reqSupplies>\n        <reqSpares>\n          <noSpares/>\n"
               "        </reqSpares>\n        <reqSafety>\n          <noSafety/>\n"
               "        </reqSafety>\n      </preliminaryRqmts>\n      <mainProcedure>\n";
    if (proc && old)
        out += "      <prelreqs>\n        <reqconds>\n          <noconds/>\n        </reqconds>\n"
               "        <supequip>\n          <nosupeq/>\n        </supequip>\n"
               "        <supplies>\n          <nosupply/>\n        </supplies>\n"
               "        <spares>\n          <nospares/>\n        </spares>\n"
               "        <safety>\n          <nosafety/>\n        </safety>\n"
               "      </prelreqs>\n      <mainfunc>\n";
    // Built before the body so that its length can be counted while the filler is being measured.
    const std::string tail_close =
        std::string(proc ? (old ? "      </mainfunc>\n      <closereqs>\n"
                                  "        <reqconds>\n          <noconds/>\n"
                                  "        </reqconds>\n      </closereqs>\n"
                                : "      </mainProcedure>\n      <closeRqmts>\n"
                                  "        <reqCondGroup>\n          <noConds/>\n"
                                  "        </reqCondGroup>\n      </closeRqmts>\n")
                         : "") +
        "    </" + body + ">\n  </content>\n</dmodule>\n";
    // Equals others / 2, the share that the refs list did not take.
    unsigned inline_left = others - in_refs;
    unsigned sections = 0;
    // Goes on while references are left, while there is no section yet, or while the text is short
    // of its goal. A size of 0 therefore still gives one section, and a high reference count takes
    // the file past its goal.
    while (inline_left > 0 || sections == 0 || out.size() + tail_close.size() < target) {
        ++sections;
        // Ids exist in the current vocabulary only. The first is par-0001, the target of the
        // intact fragment references.
        if (old)
            out += "      <" + std::string(section) + ">\n";
        else
            out += "      <" + std::string(section) + " id=\"par-" + num(sections, 4) + "\">\n";
        if (!proc)
            out += "        <title>" + std::string(tech_of(m.index)) + ", part " +
                   std::to_string(sections) + "</title>\n";
        const unsigned paras = 1 + rng_.below(3);
        for (unsigned p = 0; p < paras; ++p) {
            // In the current vocabulary one paragraph in four holds for the W2X only.
            if (!old && rng_.percent(25))
                out += std::string("        <para applicRefId=\"") +
                       (kind_broken() ? "app-0009" : "app-0001") + "\">";
            else
                out += "        <para>";
            text(out, rng_, 2 + rng_.below(4));
            // The first paragraph of each later section points back at the figure.
            if (!old && p == 0 && sections > 1)
                out += std::string(" See <internalRef internalRefId=\"") +
                       (kind_broken() ? "fig-0009" : "fig-0001") +
                       "\" internalRefTargetType=\"irtt01\"/>.";
            // Each paragraph takes at most one reference until they run out, so they gather in the
            // first sections. text() has removed its last space, which is why the added phrase
            // starts with one.
            if (inline_left > 0) {
                out += " Refer to\n";
                reference(out, "          ", old, true);
                out += ".";
                --inline_left;
            }
            out += "</para>\n";
        }
        // The first section holds the document's one figure, so the fig-0001 that later sections
        // refer to exists.
        if (sections == 1) {
            // One figure in twenty of the current vocabulary has no ICN file.
            const bool missing_icn = !old && kind_broken();
            // Intact graphics go round the numbers 1 to icn_count_, and a missing one lies beyond
            // them. With 10 ICNs, module 23 shows number 4, or 34 when missing. The remainder
            // needs icn_count_ above zero, which the set writers see to.
            const std::string icn =
                icn_name(missing_icn ? icn_count_ + 1 + m.index : 1 + m.index % icn_count_);
            out += "        <figure id=\"fig-0001\">\n          <title>" +
                   std::string(tech_of(m.index)) + "</title>\n          <graphic " +
                   (old ? "boardno" : "infoEntityIdent") + "=\"" + icn +
                   "\"/>\n        </figure>\n";
        }
        out += "      </" + std::string(section) + ">\n";
    }
    out += tail_close;
    return out;
}

// With `references` at 0 the module gets its usual size. Otherwise that number covers the entries
// alone, and the business rules reference comes on top.
std::string SyntheticCsdb::pub_module(const PubModule& pm, unsigned issue, unsigned references) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += std::string("<pmodule ") + XSI + "S1000D_4-2/xml_schema_flat/pm.xsd\">\n";
    out += "  <identAndStatusSection>\n    <pmAddress>\n      <pmIdent>\n";
    out += "        <pmCode modelIdentCode=\"BNCH\" pmIssuer=\"BNCH1\" pmNumber=\"" +
           num(pm.number, 5) + "\" pmVolume=\"00\"/>\n";
    out += "        <language languageIsoCode=\"en\" countryIsoCode=\"US\"/>\n";
    out += "        <issueInfo issueNumber=\"" + num(issue, 3) + "\" inWork=\"00\"/>\n";
    // The date may come from the shared generator, unlike a data module's, because references to
    // publication modules carry no date that would have to match.
    out += "      </pmIdent>\n      <pmAddressItems>\n        <issueDate " +
           date_attrs(2020 + issue, rng_) + "/>\n        <pmTitle>Maintenance manual " +
           std::to_string(pm.number) + "</pmTitle>\n        <shortPmTitle>MM " +
           std::to_string(pm.number) +
           "</shortPmTitle>\n      </pmAddressItems>\n"
           "    </pmAddress>\n";
    status_parties(out, "pmStatus");
    out += "      <brexDmRef>\n";
    dm_reference(out, "        ", false, modules_[0], 1, &EN, false);
    out += "\n      </brexDmRef>\n      <qualityAssurance>\n"
           "        <firstVerification verificationType=\"tabtop\"/>\n"
           "      </qualityAssurance>\n    </pmStatus>\n  </identAndStatusSection>\n"
           "  <content>\n";
    // The usual module has four entries of 4 to 11 references; one of `references` has entries
    // of 100 references each.
    const unsigned entries = references == 0 ? 4 : (references + 99) / 100;
    for (unsigned e = 0; e < entries; ++e) {
        out += "    <pmEntry>\n      <pmEntryTitle>" + std::string(TECH_NAMES[rng_.below(24)]) +
               "</pmEntryTitle>\n";
        const unsigned refs =
            references == 0 ? 4 + rng_.below(8) : std::min(100u, references - e * 100);
        for (unsigned r = 0; r < refs; ++r) {
            // Draws from the planned files and not from the modules, so issue and language belong
            // to a file of the set and these references are intact.
            const DmFile& f = dm_files_[rng_.below(static_cast<unsigned>(dm_files_.size()))];
            dm_reference(out, "      ", false, *f.module, static_cast<int>(f.issue), &f.language,
                         false);
            out += "\n";
        }
        out += "    </pmEntry>\n";
    }
    out += "  </content>\n</pmodule>\n";
    return out;
}

// A file is counted after it has been written, so its kind's total holds no failed one. The
// vocabulary total likewise counts files, not modules.
bool SyntheticCsdb::write_data_modules() {
    for (const DmFile& f : dm_files_) {
        if (!write_file(dm_file_name(f), data_module(f)))
            return false;
        ++counts_.data_modules;
        counts_.old_vocabulary += f.module->old_vocabulary;
    }
    return true;
}

// Each issue is a file of its own with freshly drawn entries, so two issues of one publication
// module differ in content.
bool SyntheticCsdb::write_pub_modules() {
    for (const PubModule& pm : pms_)
        for (unsigned issue = 1; issue <= pm.issues; ++issue) {
            const std::string name =
                "PMC-BNCH-BNCH1-" + num(pm.number, 5) + "-00_" + num(issue, 3) + "-00_EN-US.XML";
            if (!write_file(name, pub_module(pm, issue)))
                return false;
            ++counts_.publication_modules;
        }
    return true;
}

// Each comment refers to one planned data module file, so dm_files_ must not be empty. The
// sequence number keeps the names apart, and the type is lower case in the XML but upper case in
// the name: "COM-BNCH-BNCH3-2026-00001-Q_EN-US.XML".
bool SyntheticCsdb::write_comments(unsigned count) {
    static constexpr const char* TYPES[] = {"q", "i", "r"};
    for (unsigned n = 1; n <= count; ++n) {
        const char* type = TYPES[rng_.below(3)];
        const DmFile& f = dm_files_[rng_.below(static_cast<unsigned>(dm_files_.size()))];
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        out += std::string("<comment ") + XSI + "S1000D_4-2/xml_schema_flat/comment.xsd\">\n";
        out += "  <identAndStatusSection>\n    <commentAddress>\n      <commentIdent>\n";
        out += "        <commentCode modelIdentCode=\"BNCH\" senderIdent=\"BNCH3\" "
               "yearOfDataIssue=\"2026\" seqNumber=\"" +
               num(n, 5) + "\" commentType=\"" + type + "\"/>\n";
        out += "        <language languageIsoCode=\"en\" countryIsoCode=\"US\"/>\n";
        out += "      </commentIdent>\n      <commentAddressItems>\n        <commentTitle>";
        text(out, rng_, 1);
        out += "</commentTitle>\n        <issueDate " + date_attrs(2026, rng_) +
               "/>\n        <commentOriginator>\n          <dispatchAddress>\n"
               "            <enterprise>\n              <enterpriseName>North Ridge Survey "
               "Services</enterpriseName>\n            </enterprise>\n            <address>\n"
               "              <city>Bergen</city>\n              <country>Norway</country>\n"
               "            </address>\n          </dispatchAddress>\n"
               "        </commentOriginator>\n      </commentAddressItems>\n"
               "    </commentAddress>\n    <commentStatus>\n"
               "      <security securityClassification=\"01\"/>\n"
               "      <commentPriority commentPriorityCode=\"cp02\"/>\n"
               "      <commentRefs>\n        <dmRefGroup>\n";
        dm_reference(out, "          ", false, *f.module, static_cast<int>(f.issue), &f.language,
                     false);
        out += "\n        </dmRefGroup>\n      </commentRefs>\n    </commentStatus>\n"
               "  </identAndStatusSection>\n  <commentContent>\n    <simplePara>";
        text(out, rng_, 3 + rng_.below(6));
        out += "</simplePara>\n  </commentContent>\n</comment>\n";
        const std::string name =
            "COM-BNCH-BNCH3-2026-" + num(n, 5) + "-" + upper(type) + "_EN-US.XML";
        if (!write_file(name, out))
            return false;
        ++counts_.comments;
    }
    return true;
}

bool SyntheticCsdb::write_icn_metadata(unsigned count) {
    // One in five ICNs has a second issue of its metadata file, so -l has work to do.
    for (unsigned n = 1, written = 0; written < count; ++n) {
        const unsigned issues = rng_.percent(20) ? 2 : 1;
        for (unsigned issue = 1; issue <= issues && written < count; ++issue, ++written) {
            const std::string icn = icn_name(n);
            std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
            out += std::string("<icnMetadataFile ") + XSI +
                   "S1000D_4-2/xml_schema_flat/icnmetadata.xsd\">\n";
            out += "  <imfIdentAndStatusSection>\n    <imfAddress>\n      <imfIdent>\n"
                   "        <imfCode imfIdentIcn=\"" +
                   icn + "\"/>\n        <issueInfo issueNumber=\"" + num(issue, 3) +
                   "\" inWork=\"00\"/>\n      </imfIdent>\n      <imfAddressItems>\n"
                   "        <icnTitle>" +
                   std::string(TECH_NAMES[n % 24]) + ", view " + std::to_string(n) +
                   "</icnTitle>\n        <issueDate " + date_attrs(2020 + issue, rng_) +
                   "/>\n      </imfAddressItems>\n    </imfAddress>\n";
            status_parties(out, "imfStatus");
            out += "      <brexDmRef>\n";
            dm_reference(out, "        ", false, modules_[0], 1, &EN, false);
            out += "\n      </brexDmRef>\n      <qualityAssurance>\n"
                   "        <firstVerification verificationType=\"tabtop\"/>\n"
                   "      </qualityAssurance>\n    </imfStatus>\n"
                   "  </imfIdentAndStatusSection>\n  <imfContent>\n    <icnVariation>\n"
                   "      <icnInfoItemGroup>\n        <icnInfoItem icnInfoItemType=\"iiit01\">";
            text(out, rng_, 2);
            out += "</icnInfoItem>\n      </icnInfoItemGroup>\n    </icnVariation>\n"
                   "  </imfContent>\n</icnMetadataFile>\n";
            if (!write_file("IMF-" + icn + "_" + num(issue, 3) + "-00.XML", out))
                return false;
            ++counts_.icn_metadata;
        }
    }
    return true;
}

// The files are empty; what makes a graphic's reference resolve is the name, spelled by icn_name
// as in the documents.
bool SyntheticCsdb::write_icn_files(unsigned count) {
    for (unsigned n = 1; n <= count; ++n) {
        if (!write_file(icn_name(n) + ".CGM", ""))
            return false;
        ++counts_.icn_files;
    }
    return true;
}

// `data_modules` is the number of data module files. Later steps do not run once one has failed,
// and error_ keeps the reason.
bool SyntheticCsdb::write_reference_set(unsigned data_modules) {
    if (!make_dir())
        return false;
    // One ICN for every ten files and at least one, because data_module divides by this count; it
    // must be set before any module is written.
    icn_count_ = data_modules / 10 > 0 ? data_modules / 10 : 1;
    plan_modules(data_modules, options_.old_percent);
    // One for every hundred files but at least two: 250 files give 2, and 1000 give 10. The
    // references need a plan that is not empty.
    plan_pub_modules(data_modules / 100 > 2 ? data_modules / 100 : 2);
    return write_data_modules() && write_pub_modules() && write_icn_files(icn_count_);
}

// data_module reads the reference count from the options, so it is set to 10 for the base set and
// put back afterwards, also on failure. The callers need the requested number for their one large
// object.
bool SyntheticCsdb::write_usual_reference_set(unsigned data_modules) {
    const unsigned asked = options_.references;
    options_.references = 10;
    bool ok = write_reference_set(data_modules);
    options_.references = asked;
    return ok;
}

bool SyntheticCsdb::write_dense_set(unsigned data_modules) {
    if (!write_usual_reference_set(data_modules))
        return false;
    // After every planned module, so its code is no other's; modules_ does not move.
    Module dense;
    // The first index that the plan did not use. The module is not added to the plan, so no
    // reference in the set names it.
    dense.index = static_cast<unsigned>(modules_.size());
    dense.languages.push_back(EN);
    // Points to the local module above, which is enough because the entry is used within this
    // function and not stored in dm_files_.
    const DmFile file{&dense, 1, EN};
    if (!write_file(dm_file_name(file), data_module(file)))
        return false;
    ++counts_.data_modules;
    return true;
}

bool SyntheticCsdb::write_big_pub_module_set(unsigned data_modules) {
    if (!write_usual_reference_set(data_modules))
        return false;
    // After every planned publication module, so its code is no other's.
    const PubModule big{static_cast<unsigned>(pms_.size()) + 1, 1};
    if (!write_file("PMC-BNCH-BNCH1-" + num(big.number, 5) + "-00_001-00_EN-US.XML",
                    pub_module(big, 1, options_.references)))
        return false;
    ++counts_.publication_modules;
    return true;
}

bool SyntheticCsdb::write_mixed_set(unsigned total, unsigned max_per_kind) {
    // Half are data modules, two fifths of the rest publication modules, and what then remains is
    // shared between comments and metadata: 1000 gives 500, 200, 150 and 150.
    const unsigned dm = std::min(total / 2, max_per_kind);
    const unsigned pm = std::min((total - dm) * 2 / 5, max_per_kind);
    const unsigned com = std::min((total - dm - pm) / 2, max_per_kind);
    const unsigned imf = total - dm - pm - com;
    // The metadata files take whatever the limits on the other kinds push on, so theirs is the one
    // total left to check. At least one data module is needed because the other kinds refer to
    // them; a total of 1 is refused for that reason. The test comes before make_dir, so a refused
    // split leaves no directory.
    if (imf > max_per_kind || dm == 0) {
        error_ = "cannot split " + std::to_string(total) + " objects into four kinds of at most " +
                 std::to_string(max_per_kind);
        return false;
    }
    if (!make_dir())
        return false;
    icn_count_ = imf > 0 ? imf : 1;
    // The 0 keeps this set entirely in the current vocabulary.
    plan_modules(dm, 0);
    // Publication modules have one or two issues; plan enough of them for `pm` files.
    pms_.clear();
    // Capping the issues at what is left makes the files add up to exactly `pm`: with 3 wanted and
    // 2 planned, the next module gets one issue whatever was drawn.
    for (unsigned n = 1, files = 0; files < pm; ++n) {
        const unsigned issues = std::min(rng_.percent(20) ? 2u : 1u, pm - files);
        pms_.push_back({n, issues});
        files += issues;
    }
    return write_data_modules() && write_pub_modules() && write_comments(com) &&
           write_icn_metadata(imf);
}

} // namespace pellux::bench
