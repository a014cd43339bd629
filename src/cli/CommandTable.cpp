/*
 * Defines every option as a namespace-scope constant and builds the one static command table that
 * the parser and the usage texts read, with lookups and help-text helpers over it. A command's
 * sections point at the option constants by address, so a shared option such as Output or TrustDir
 * is one object listed by several commands, each able to give its own wording. CommandTable builds
 * its vector once, on first call, and FindCommand hands out pointers into it that stay valid for
 * the rest of the run. OptionHelp fills "{default}" through OptionDefault, which prefers an
 * option's run-time CurrentDefault function to its fixed Default text.
 */
#include "cli/CommandTable.h"

#include "container/manifest/ContainerDefaults.h"
#include "platform/AppLocations.h"

namespace {
// The trust folder's default depends on where the program runs.
std::string CertificatesFolder() {
    // Stored as a function pointer rather than a value, so the folder is worked out each time
    // OptionDefault asks for it, not when the program starts.
    return AppFolderPath(TAppFolder::Certificates).string();
}
} // namespace

namespace SharedOptions {
// Carries no help of its own: every command that lists it supplies its wording in
// TCommandOption::Help. Its values are stored under "-o" whether the user writes "-o" or
// "--output".
const TOption Output{"-o", "OUTPUT", {}, {}, "--output"};
// Also without shared help; encrypt, decrypt and identity new each give their own text, because
// what the password protects differs.
const TOption PasswordFile{"--password-file", "FILE"};
// The "{default}" in the help is replaced with the current certificates folder through
// CurrentDefault, since Default is left empty.
const TOption TrustDir{"--trust-dir",      "DIR", "local trust folder (default: {default})", {}, {},
                       &CertificatesFolder};
} // namespace SharedOptions

namespace StreamOptions {
// An empty Argument makes this a flag that takes no value; the same holds for Quiet,
// RequireSigner, Json and NoPassword.
const TOption Force{"--force", "", "replace an existing file at the default output name"};
const TOption Quiet{"--quiet", "",
                    "no progress bar and no informational lines on standard\n"
                    "error; failures are still reported"};
// Default "stdin" serves two purposes: OptionHelp puts it into the help text, and RecordedFileName
// in the encrypt command reads it directly as the name recorded for standard input.
const TOption FileName{"--file-name", "NAME",
                       "the protected file's name recorded in the container\n"
                       "(default: INPUT's name; \"{default}\" for standard input)",
                       "stdin"};
} // namespace StreamOptions

namespace EncryptOptions {
const TOption Recipient{"--recipient", "CERT",
                        "certificate access for CERT (PEM: .pem/.crt/.cer, or a\n"
                        ".p12/.pfx bundle); repeat for more recipients"};
const TOption Sender{"--sender", "IDENTITY",
                     "sign the manifest with IDENTITY (certificate and private\n"
                     "key); without a password the sender also gets access"};
const TOption SenderPasswordFile{"--sender-password-file", "FILE",
                                 "password of the sender's key or bundle"};
// Default comes from the container defaults, so the help text and the value used when the option
// is absent cannot drift apart.
const TOption Classification{"--classification", "TEXT",
                             "default \"{default}\" (PUBLIC, OFFICIAL, RESTRICTED,\n"
                             "CONFIDENTIAL, SECRET, TOP SECRET, or P/O/R/C/S/T)",
                             DefaultClassification};
const TOption Releasability{"--releasability", "TEXT", "comma-separated, default \"{default}\"",
                            DefaultReleasability};
const TOption Originator{"--originator", "TEXT", "default \"{default}\"", DefaultOriginator};
const TOption Categories{"--categories", "TEXT", "comma-separated, default \"{default}\"",
                         DefaultCategories};
const TOption Metadata{"--metadata", "FILE", "store FILE unencrypted as the container's metadata"};
const TOption MimeType{"--mime-type", "TYPE", "default: chosen by INPUT's extension"};
} // namespace EncryptOptions

namespace DecryptOptions {
const TOption Identity{"--identity", "FILE",
                       "your certificate and private key (.pem/.key/.p12/.pfx)"};
const TOption IdentityPasswordFile{"--identity-password-file", "FILE",
                                   "password of the identity's key or bundle"};
const TOption RequireSigner{"--require-signer", "",
                            "fail, writing nothing, unless the container is signed by\n"
                            "a signer the trust folder vouches for"};
} // namespace DecryptOptions

namespace InspectOptions {
const TOption Json{"--json", "",
                   "print the stored manifest as JSON, with the root signature's\n"
                   "check added as \"signerStatus\""};
} // namespace InspectOptions

namespace IdentityOptions {
const TOption Name{"--name", "NAME", "the owner's name (the certificate's common name)"};
const TOption Email{"--email", "ADDR", "the owner's e-mail address (in the certificate)"};
// ValueOrDefault yields "ec" when the option is absent. KeyKindOf accepts only the exact texts
// "ec" and "rsa".
const TOption KeyKind{"--key", "ec|rsa",
                      "key type: ec (P-256) or rsa (3072 bits); default \"{default}\"", "ec"};
// Shares the spelling "-o"/"--output" with Output. Because values are keyed by Name, both options
// read the same entry; only identity new lists Prefix.
const TOption Prefix{"-o", "PREFIX", {}, {}, "--output"};
const TOption NoPassword{"--no-password", "", "write the private key without password protection"};
} // namespace IdentityOptions

// The order of the entries is the order of the overview. For identity new, Name and Prefix are
// Required, which lets RunIdentityNew dereference their values without checking. Selftest has no
// sections and therefore takes no options.
const std::vector<TCommandSpec>& CommandTable() {
    using namespace SharedOptions;
    using enum TOptionUse;
    // A function-local static, so the table is built once, on first use, with the initialization
    // guarded by the language, and any references handed out stay valid.
    static const std::vector<TCommandSpec> Commands{
        {"encrypt",
         "INPUT",
         "input file",
         "protect a file in a .tdf container",
         "Protects INPUT (\"-\": standard input) in the container OUTPUT (\"-\": standard\n"
         "output), which is replaced if it exists. Without -o the container is INPUT.tdf\n"
         "beside INPUT (NAME.tdf for standard input), and an existing file is kept.",
         {{"",
           {{&Output, OnUsageLine,
             "the container to write; \"-\" writes standard output,\n"
             "which must not be a terminal"}}},
          {"Access (at least one)",
           {{&PasswordFile, Listed,
             "password access; FILE holds the password (\"-\" reads\n"
             "standard input); without any access option a password\n"
             "is asked for on the terminal"},
            {&EncryptOptions::Recipient},
            {&EncryptOptions::Sender},
            {&EncryptOptions::SenderPasswordFile}}},
          {"Security label",
           {{&EncryptOptions::Classification},
            {&EncryptOptions::Releasability},
            {&EncryptOptions::Originator},
            {&EncryptOptions::Categories}}},
          {"Other",
           {{&EncryptOptions::Metadata},
            {&EncryptOptions::MimeType},
            {&StreamOptions::FileName},
            {&TrustDir},
            {&StreamOptions::Force},
            {&StreamOptions::Quiet}}}}},
        {"decrypt",
         "CONTAINER",
         "container",
         "restore the protected file",
         "Restores the protected file of CONTAINER (\"-\": standard input) into OUTPUT,\n"
         "which is replaced if it exists. Without -o the file is written in the current\n"
         "folder under the name the container records, and an existing file is kept.\n"
         "Nothing is written unless every check passes; standard output (-o -) receives\n"
         "each part once it is authenticated, and a later failure still fails the command.",
         {{"",
           {{&Output, OnUsageLine,
             "the file to write; \"-\" writes standard output, which\n"
             "must not be a terminal"},
            {&PasswordFile, Listed,
             "the container's password (\"-\" reads standard input);\n"
             "without any option a password is asked for on the terminal"},
            {&DecryptOptions::Identity},
            {&DecryptOptions::IdentityPasswordFile},
            {&TrustDir},
            {&DecryptOptions::RequireSigner},
            {&StreamOptions::Force},
            {&StreamOptions::Quiet}}}}},
        {"inspect",
         "CONTAINER",
         "container",
         "show a container's manifest without decrypting",
         "Shows what a container holds without decrypting it: object id, protected file,\n"
         "security label, key access entries and root signature, with who signed it and\n"
         "whether the trust folder vouches for the signer.",
         {{"", {{&InspectOptions::Json, OnUsageLine}, {&TrustDir, OnUsageLine}}}}},
        {"identity new",
         "",
         "",
         "make your own key and self-signed certificate",
         "Writes a new private key to PREFIX.key (PKCS#8, password-protected, mode 0600)\n"
         "and its self-signed certificate, valid for two years, to PREFIX.crt. Send the\n"
         ".crt to the people who encrypt for you or check your signature; keep the .key.",
         {{"",
           {{&IdentityOptions::Name, Required},
            {&IdentityOptions::Prefix, Required},
            {&IdentityOptions::Email},
            {&IdentityOptions::KeyKind},
            {&PasswordFile, Listed,
             "the key's password (\"-\" reads standard input); without\n"
             "it the password is asked for twice on the terminal"},
            {&IdentityOptions::NoPassword}}}}},
        {"identity list",
         "",
         "",
         "list the certificates of the trust folder",
         "Lists each certificate of the trust folder: name, e-mail address, kid, key type,\n"
         "end of validity and the roles it can serve.",
         {{"", {{&TrustDir}}}}},
        {"selftest",
         "",
         "",
         "run the cryptographic self-tests",
         "Runs the known-answer validation vectors and the container self-test and prints\n"
         "each line; exit status 0 only when everything passed.",
         {}},
    };
    // Returns a reference to the static, never a copy; FindCommand relies on this for its
    // pointers.
    return Commands;
}

// A linear search by exact name. A subcommand matches only by its full two-word name, such as
// "identity new", and an unknown name yields nullptr.
const TCommandSpec* FindCommand(std::string_view AName) {
    for (const auto& Command : CommandTable())
        if (Command.Name == AName)
            return &Command;
    return nullptr;
}

// Builds the synopsis from Name and Argument; the Alias is not shown. For example, PasswordFile
// gives "--password-file FILE" and Force gives "--force".
std::string OptionSynopsis(const TOption& AOption) {
    std::string Text(AOption.Name);
    if (!AOption.Argument.empty())
        Text += " " + std::string(AOption.Argument);
    return Text;
}

// A set CurrentDefault wins over Default; an option with neither has an empty default.
std::string OptionDefault(const TOption& AOption) {
    return AOption.CurrentDefault ? AOption.CurrentDefault() : std::string(AOption.Default);
}

// Per-command wording wins when it is non-empty. Either way, "{default}" is filled in. For
// KeyKind, "default \"{default}\"" becomes "default \"ec\"".
std::string OptionHelp(const TCommandOption& AEntry) {
    std::string Text(AEntry.Help.empty() ? AEntry.Option->Help : AEntry.Help);
    constexpr std::string_view Placeholder = "{default}";
    // Only the first "{default}" is replaced; a second one would stay as written.
    if (auto At = Text.find(Placeholder); At != std::string::npos)
        Text.replace(At, Placeholder.size(), OptionDefault(*AEntry.Option));
    return Text;
}
