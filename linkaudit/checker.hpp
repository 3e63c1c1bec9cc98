// The checker's per-object work: registering sources, checking targets and writing them
// back. It works on files (the driver's entry points) or on documents already parsed (for
// callers that have no files, such as fuzz targets); output goes to standard output and
// standard error exactly as the tool prints it.
#pragma once

#include "core/commit_batch.hpp"
#include "core/xml_handles.hpp"
#include "linkaudit/registry.hpp"
#include "linkaudit/reporter.hpp"
#include "linkaudit/resolver.hpp"
#include "linkaudit/settings.hpp"

#include <string>

namespace pellux::linkaudit {

// libxml2 options for sources and targets: no messages for unreadable files, no network.
inline constexpr int CHECKER_READ_OPTIONS =
    XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET;
// libxml2 options for the -m object, whose read errors libxml2 reports itself.
inline constexpr int RECODE_READ_OPTIONS = XML_PARSE_NONET;

class Checker {
  public:
    explicit Checker(CheckerSettings settings);
    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

    const CheckerSettings& settings() const { return settings_; }
    const Registry& registry() const { return registry_; }
    Reporter& reporter() { return reporter_; }

    // Reads `path` ("-" is standard input) and registers it; an unreadable file registers
    // nothing and prints nothing. `moved` is true for the -s object: with -m, only
    // references that match it are recoded (see Resolver::update_reference).
    void register_source(const std::string& path, bool moved = false);

    // Registers the address of a parsed source (with -e and an externalPubs root, each of
    // its externalPubAddress elements), printing "Registering <name>..." with -v. The
    // document is only read (the registry keeps copies); null registers nothing.
    void register_document(xmlDoc* doc, const std::string& name, bool moved = false);

    // Checks the references of a parsed target: with -v prints "Checking refs in <name>...",
    // selects the reference elements and resolves them, changing `doc` in place in update
    // mode (serialize it with serialize_document to get the bytes the tool would write).
    // `recode_doc` is the parsed -m object or null; it is only read (when it is `doc`
    // itself, a copy is taken first). Returns Resolution::FAIL when -F ends the run, else
    // valid or invalid. A null doc does nothing and gives valid.
    Resolution check_document(xmlDoc* doc, const std::string& name, xmlDoc* recode_doc);

    // Reads the target `path` (true line numbers past 65535), reads the -m object afresh,
    // checks the target and, in update mode, writes it back. Returns false when -F ends the
    // run (the target is then not written). An unreadable target, or a name that
    // names no file (libxml2 would read it as a URI), is skipped silently.
    bool check_target(const std::string& path);

    // Writes the serialized `doc` to a temporary file beside `path`, to be renamed over it
    // once a batch of written targets is on disk ("-" writes to standard output at once).
    // On failure prints "Could not write <path>: <reason>", leaves the file as it was,
    // remembers the failure and returns false.
    bool write_back(xmlDoc* doc, const std::string& path);

    // Puts every written target in place (see write_back), reporting those that fail. The
    // driver calls it before the run ends, however it ends.
    void finish_writes();

    // Whether any write-back failed during the run.
    bool write_failed() const { return write_failed_; }

  private:
    void report_failures(const std::vector<CommitBatch::Failure>& failures);
    void report_batch_failures(const std::vector<CommitBatch::Failure>& failures);

    CheckerSettings settings_;
    Registry registry_;
    Reporter reporter_;
    Resolver resolver_;
    CommitBatch written_;
    bool write_failed_ = false;
};

} // namespace pellux::linkaudit
