#pragma once

#include <string>
#include <string_view>
#include <vector>

// The command line is described once, here: the parser, the usage texts and
// the defaults the commands fall back on all read these tables.

// One option as the user writes it. Its values are stored under Name, also
// when it is written as Alias.
struct TOption {
    std::string_view Name;     // "--password-file"
    std::string_view Argument; // "FILE"; empty for a flag, which takes no value
    // Wording shared by every command that lists it: "\n" starts a line set
    // under the first, "{default}" stands for Default.
    std::string_view Help = {};
    std::string_view Default = {}; // the value when the option is not given
    std::string_view Alias = {};   // a second spelling ("--output" for "-o")
    // A default known only when the program runs (a folder's place); takes
    // the place of Default when set.
    std::string (*CurrentDefault)() = nullptr;
};

enum class TOptionUse {
    Listed,      // optional; a line of its section, "[options]" on the usage line
    Required,    // on the usage line ("-o OUTPUT"); missing it is a usage error
    OnUsageLine, // optional, on the usage line ("[--json]") and a line of its section
};

// An option as one command takes it.
struct TCommandOption {
    const TOption* Option;
    TOptionUse Use = TOptionUse::Listed;
    std::string_view Help = {}; // this command's wording, when Option->Help does not fit
};

// Options listed together in the usage text, under Heading when it has one.
struct TOptionSection {
    std::string_view Heading;
    std::vector<TCommandOption> Options;
};

struct TCommandSpec {
    std::string_view Name;        // "encrypt"; "identity new" for a subcommand
    std::string_view Operand;     // "INPUT"; empty when the command takes none
    std::string_view OperandRole; // "input file", for "missing the input file to work on"
    std::string_view Summary;     // its line in the overview
    std::string_view Description; // the paragraph under its usage line
    std::vector<TOptionSection> Sections;
};

// Options that several commands take.
namespace SharedOptions {
extern const TOption Output;
extern const TOption PasswordFile;
extern const TOption TrustDir; // default: the "Certificates" folder where it lives now
} // namespace SharedOptions

// The ends of a pipeline: "-" for standard input and output, default output
// names and what may happen to a file already there.
namespace StreamOptions {
extern const TOption Force, Quiet;
extern const TOption FileName; // encrypt; Default: the name recorded for standard input
} // namespace StreamOptions

namespace EncryptOptions {
extern const TOption Recipient, Sender, SenderPasswordFile;
extern const TOption Classification, Releasability, Originator, Categories;
extern const TOption Metadata, MimeType;
} // namespace EncryptOptions

namespace DecryptOptions {
extern const TOption Identity, IdentityPasswordFile;
extern const TOption RequireSigner;
} // namespace DecryptOptions

namespace InspectOptions {
extern const TOption Json;
} // namespace InspectOptions

namespace IdentityOptions {
extern const TOption Name, Email, KeyKind, Prefix, NoPassword;
} // namespace IdentityOptions

// Every command in the order the overview shows them.
const std::vector<TCommandSpec>& CommandTable();
const TCommandSpec* FindCommand(std::string_view AName);

// "--password-file FILE", "--json": the option as the usage texts show it.
std::string OptionSynopsis(const TOption& AOption);

// The value an option has when it is not given.
std::string OptionDefault(const TOption& AOption);

// The help of an option for one command, lines apart by "\n", with its
// default filled in for "{default}".
std::string OptionHelp(const TCommandOption& AEntry);
