// A synthetic CSDB of an imaginary product (model identification code BNCH), for timing the
// tools on realistic volumes. Everything is drawn from a seeded generator, so one seed and one
// size always give the same files, byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pellux::bench {

// splitmix64: small, fast and the same on every platform (the standard distributions are
// not, so they are not used).
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // A value in [0, n); n must not be 0.
    unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
    bool percent(unsigned p) { return below(100) < p; }

  private:
    std::uint64_t state_;
};

struct Language {
    const char* iso;     // as written in the XML, e.g. "en"
    const char* country; // e.g. "US"
};

// One data module: every issue and language of it is a file of its own.
struct Module {
    unsigned index = 0;
    bool old_vocabulary = false;
    bool learn = false;     // learn code H10, learn event code A
    bool extension = false; // identification extension BNCHX-EXT01 (a DME- file)
    unsigned issues = 1;    // issues 001 to `issues`, in-work 00
    std::vector<Language> languages;
};

struct DmFile {
    const Module* module;
    unsigned issue;
    Language language;
};

struct PubModule {
    unsigned number = 1;
    unsigned issues = 1;
};

struct Counts {
    unsigned data_modules = 0;
    unsigned old_vocabulary = 0;
    unsigned publication_modules = 0;
    unsigned comments = 0;
    unsigned icn_metadata = 0;
    unsigned icn_files = 0;
    unsigned long references = 0;
    unsigned long broken = 0;
    // The kinds that the checker's --check adds (current vocabulary only): internal,
    // applicability and fragment references, graphics; and how many of them are broken.
    unsigned long kind_references = 0;
    unsigned long kind_broken = 0;
};

struct Options {
    unsigned references = 10;        // per data module, the BREX reference included
    unsigned old_percent = 10;       // data modules in the older vocabulary
    std::size_t target_size = 16384; // approximate bytes per data module
    std::uint64_t seed = 1;
};

class SyntheticCsdb {
  public:
    SyntheticCsdb(std::string dir, const Options& options);

    // Data modules (some in the older vocabulary) with `options.references` references each,
    // the publication modules they point at (one per 100 data modules, at least 2) and the
    // ICN files of their figures. False when a file cannot be written.
    bool write_reference_set(unsigned data_modules);

    // The reference set of `data_modules` data modules with 10 references each, and one data
    // module more, of a code of its own, with `options.references` references to them: the
    // file of many references that an update replaces in one target. False when a file
    // cannot be written.
    bool write_dense_set(unsigned data_modules);

    // The reference set of `data_modules` data modules with 10 references each, and one
    // publication module more, of a code of its own, with `options.references` references to
    // them in entries of 100: the one big file of a CSDB (about 700 bytes a reference, 210 MB
    // for 300000). False when a file cannot be written.
    bool write_big_pub_module_set(unsigned data_modules);

    // `total` objects of four kinds, all in the current vocabulary: half data modules, then
    // publication modules, comments and ICN metadata files (for 20000: 10000, 4000, 3000,
    // 3000). No kind exceeds `max_per_kind`; false when `total` cannot be split so, or when a
    // file cannot be written.
    bool write_mixed_set(unsigned total, unsigned max_per_kind);

    const Counts& counts() const { return counts_; }
    // The last error, for the caller's message.
    const std::string& error() const { return error_; }

  private:
    void plan_modules(unsigned files, unsigned old_percent);
    void plan_pub_modules(unsigned count);
    bool make_dir();
    bool write_file(const std::string& name, const std::string& text);
    // The reference set with 10 references a data module, whatever options.references says.
    bool write_usual_reference_set(unsigned data_modules);
    bool write_data_modules();
    bool write_pub_modules();
    bool write_comments(unsigned count);
    bool write_icn_metadata(unsigned count);
    bool write_icn_files(unsigned count);

    std::string data_module(const DmFile& file);
    // A publication module; with `references`, one of that many references (else a few).
    std::string pub_module(const PubModule& pm, unsigned issue, unsigned references = 0);
    void reference(std::string& out, const char* indent, bool old, bool inline_ref);
    void dm_reference(std::string& out, const char* indent, bool old, const Module& target,
                      int issue, const Language* lang, bool broken_target,
                      const std::string& fragment = "");
    // One reference of a kind that --check adds, counted; `broken` one in twenty.
    bool kind_broken();
    void pm_reference(std::string& out, const char* indent, bool old);

    std::string dir_;
    Options options_;
    Rng rng_;
    std::vector<Module> modules_;
    std::vector<DmFile> dm_files_;
    std::vector<PubModule> pms_;
    unsigned icn_count_ = 1;
    Counts counts_;
    std::string error_;
};

} // namespace pellux::bench
