#include "cli/CommandLine.h"

#include <algorithm>
#include <set>

namespace {

struct TCommandGrammar {
    std::string Name;
    bool NeedsOperand;
    std::set<std::string> ValueOptions; // options that take a value
    std::set<std::string> FlagOptions;  // options without a value
    std::set<std::string> Required;
};

const std::vector<TCommandGrammar>& Grammars() {
    static const std::vector<TCommandGrammar> All{
        {"encrypt",
         true,
         {"-o", "--output", "--password-file", "--recipient", "--sender", "--sender-password-file",
          "--classification", "--releasability", "--originator", "--categories", "--metadata",
          "--mime-type", "--trust-dir"},
         {},
         {"-o"}},
        {"decrypt",
         true,
         {"-o", "--output", "--password-file", "--identity", "--identity-password-file",
          "--trust-dir"},
         {},
         {"-o"}},
        {"inspect", true, {}, {"--json"}, {}},
        {"selftest", false, {}, {}, {}},
    };
    return All;
}

const TCommandGrammar* FindGrammar(const std::string& AName) {
    for (const auto& G : Grammars())
        if (G.Name == AName)
            return &G;
    return nullptr;
}

// Long and short spellings of the same option are stored under one key.
std::string CanonicalOption(const std::string& AOption) {
    return AOption == "--output" ? "-o" : AOption;
}

} // namespace

std::optional<std::string> TCommandLine::Value(const std::string& AOption) const {
    auto It = Options.find(AOption);
    if (It == Options.end() || It->second.empty())
        return std::nullopt;
    return It->second.back();
}

const std::vector<std::string>& TCommandLine::Values(const std::string& AOption) const {
    static const std::vector<std::string> None;
    auto It = Options.find(AOption);
    return It == Options.end() ? None : It->second;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& AArgs) {
    TCommandLine Result;
    if (AArgs.empty())
        throw TUsageError("", "no command given");
    const std::string& First = AArgs[0];
    if (First == "-h" || First == "--help" || First == "help") {
        Result.Command = "help";
        Result.Operand = AArgs.size() > 1 ? AArgs[1] : "";
        return Result;
    }
    if (First == "--version" || First == "version") {
        Result.Command = "version";
        return Result;
    }
    const TCommandGrammar* Grammar = FindGrammar(First);
    if (!Grammar)
        throw TUsageError("", "unknown command \"" + First + "\"");
    Result.Command = Grammar->Name;

    bool OptionsEnded = false;
    for (std::size_t I = 1; I < AArgs.size(); ++I) {
        const std::string& Arg = AArgs[I];
        if (!OptionsEnded && (Arg == "-h" || Arg == "--help")) {
            Result.Help = true;
            return Result;
        }
        if (!OptionsEnded && Arg == "--") {
            OptionsEnded = true;
        } else if (!OptionsEnded && Arg.size() > 1 && Arg[0] == '-') {
            std::string Name = Arg, InlineValue;
            bool HasInline = false;
            if (auto Eq = Arg.find('='); Arg.rfind("--", 0) == 0 && Eq != std::string::npos) {
                Name = Arg.substr(0, Eq);
                InlineValue = Arg.substr(Eq + 1);
                HasInline = true;
            }
            if (Grammar->FlagOptions.count(Name) && !HasInline) {
                Result.Options[Name];
            } else if (Grammar->ValueOptions.count(Name)) {
                if (!HasInline && I + 1 >= AArgs.size())
                    throw TUsageError(Result.Command, "option " + Name + " needs a value");
                Result.Options[CanonicalOption(Name)].push_back(HasInline ? InlineValue
                                                                          : AArgs[++I]);
            } else {
                throw TUsageError(Result.Command, "unknown option " + Name);
            }
        } else if (Result.Operand.empty() && Grammar->NeedsOperand) {
            Result.Operand = Arg;
        } else {
            throw TUsageError(Result.Command, "unexpected argument \"" + Arg + "\"");
        }
    }
    if (Grammar->NeedsOperand && Result.Operand.empty())
        throw TUsageError(
            Result.Command,
            "missing the " + std::string(Result.Command == "encrypt" ? "input file" : "container") +
                " to work on");
    for (const auto& Option : Grammar->Required)
        if (!Result.Has(Option))
            throw TUsageError(Result.Command, "missing " + Option + " OUTPUT");
    return Result;
}

std::string UsageText(const std::string& ACommand) {
    if (ACommand == "encrypt")
        return R"(Usage: varnel encrypt INPUT -o OUTPUT [options]

Protects INPUT in the container OUTPUT (replaced if it exists).

Access (at least one):
  --password-file FILE          password access; FILE holds the password ("-" reads
                                standard input); without any access option a password
                                is asked for on the terminal
  --recipient CERT              certificate access for CERT (PEM: .pem/.crt/.cer, or a
                                .p12/.pfx bundle); repeat for more recipients
  --sender IDENTITY             sign the manifest with IDENTITY (certificate and private
                                key); without a password the sender also gets access
  --sender-password-file FILE   password of the sender's key or bundle

Security label:
  --classification TEXT         default "UNCLASSIFIED" (PUBLIC, OFFICIAL, RESTRICTED,
                                CONFIDENTIAL, SECRET, TOP SECRET, or P/O/R/C/S/T)
  --releasability TEXT          comma-separated, default "USA, FVEY"
  --originator TEXT             default "BEL"
  --categories TEXT             comma-separated, default "TECHNICAL"

Other:
  --metadata FILE               store FILE unencrypted as the container's metadata
  --mime-type TYPE              default: chosen by INPUT's extension
  --trust-dir DIR               local trust folder (default: "Certificates" beside the program)
)";
    if (ACommand == "decrypt")
        return R"(Usage: varnel decrypt CONTAINER -o OUTPUT [options]

Restores the protected file of CONTAINER into OUTPUT (replaced if it exists).
Nothing is written unless every check passes.

  --password-file FILE            the container's password ("-" reads standard input);
                                  without any option a password is asked for on the terminal
  --identity FILE                 your certificate and private key (.pem/.key/.p12/.pfx)
  --identity-password-file FILE   password of the identity's key or bundle
  --trust-dir DIR                 local trust folder (default: "Certificates" beside the program)
)";
    if (ACommand == "inspect")
        return R"(Usage: varnel inspect CONTAINER [--json]

Shows what a container holds without decrypting it: object id, protected file,
security label, key access entries and root signature.

  --json   print the stored manifest text unchanged
)";
    if (ACommand == "selftest")
        return R"(Usage: varnel selftest

Runs the known-answer validation vectors and the container self-test and prints
each line; exit status 0 only when everything passed.
)";
    return R"(Usage: varnel COMMAND [options]

Commands:
  encrypt INPUT -o OUTPUT     protect a file in a .tdf container
  decrypt CONTAINER -o OUTPUT restore the protected file
  inspect CONTAINER [--json]  show a container's manifest without decrypting
  selftest                    run the cryptographic self-tests

Run "varnel COMMAND --help" for a command's options.
Exit status: 0 success, 1 failure (last line of standard error says why), 2 usage error.
)";
}
