/*
 * Wraps PCRE2. A TPcreRegex compiles its pattern once in UTF-8 mode, and MatchFrom creates fresh
 * match data for each search. It copies the offset pairs into a TRegexMatch, which keeps only a
 * view of the subject, so the subject must outlive the match. MatchAll repeats MatchFrom from the
 * end of each match. Compile errors and match errors become EVarnelError.
 */
#include "docs/PcreRegex.h"

#include "platform/Error.h"

#include <string>

namespace {
std::string Pcre2ErrorText(int AErrorCode) {
    PCRE2_UCHAR Buffer[256];
    // A negative length means the code is unknown or its message does not fit; the bare number is
    // reported instead.
    int Length = pcre2_get_error_message(AErrorCode, Buffer, sizeof(Buffer));
    if (Length < 0)
        return "PCRE2 error " + std::to_string(AErrorCode);
    return std::string(reinterpret_cast<const char*>(Buffer), static_cast<std::size_t>(Length));
}

// Offset of the character after the one starting at AOffset, so a search
// never restarts inside a UTF-8 sequence.
std::size_t NextCharacter(std::string_view AText, std::size_t AOffset) {
    ++AOffset;
    // Bytes of the form 10xxxxxx continue a UTF-8 sequence. For example, from a three-byte
    // character starting at 5, the loop passes 6 and 7 and answers 8.
    while (AOffset < AText.size() && (static_cast<unsigned char>(AText[AOffset]) & 0xC0) == 0x80)
        ++AOffset;
    return AOffset;
}
} // namespace

std::string_view TRegexMatch::Group(int AGroup) const {
    // PCRE2 leaves both offsets of a group that took no part set to PCRE2_UNSET.
    if (Start(AGroup) == PCRE2_UNSET)
        return {};
    return FSubject.substr(Start(AGroup), End(AGroup) - Start(AGroup));
}

TPcreRegex::TPcreRegex(std::string_view APattern) {
    int ErrorCode = 0;
    PCRE2_SIZE ErrorOffset = 0;
    FCode.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(APattern.data()), APattern.size(),
                              PCRE2_UTF, &ErrorCode, &ErrorOffset, nullptr));
    if (!FCode)
        throw EVarnelError("Regular expression \"" + std::string(APattern) +
                           "\" does not compile at offset " + std::to_string(ErrorOffset) + ": " +
                           Pcre2ErrorText(ErrorCode));
}

std::optional<TRegexMatch> TPcreRegex::MatchFrom(std::string_view ASubject, std::size_t AOffset,
                                                 std::uint32_t AOptions) const {
    // Sized from the pattern, so there is room for every group. The data is freed on return, after
    // the offsets have been copied out.
    TPcre2MatchDataPtr Data(pcre2_match_data_create_from_pattern(FCode.get(), nullptr));
    if (!Data)
        throw EVarnelError("Regular expression match failed: out of memory.");
    int Result = pcre2_match(FCode.get(), reinterpret_cast<PCRE2_SPTR>(ASubject.data()),
                             ASubject.size(), AOffset, AOptions, Data.get(), nullptr);
    // No match is an ordinary answer; every other negative code is an error.
    if (Result == PCRE2_ERROR_NOMATCH)
        return std::nullopt;
    if (Result < 0)
        throw EVarnelError("Regular expression match failed: " + Pcre2ErrorText(Result));

    const PCRE2_SIZE* Vector = pcre2_get_ovector_pointer(Data.get());
    std::uint32_t Pairs = pcre2_get_ovector_count(Data.get());
    return TRegexMatch(ASubject, std::vector<std::size_t>(Vector, Vector + 2 * Pairs));
}

std::optional<TRegexMatch> TPcreRegex::Match(std::string_view ASubject) const {
    return MatchFrom(ASubject, 0, 0);
}

std::vector<TRegexMatch> TPcreRegex::MatchAll(std::string_view ASubject) const {
    std::vector<TRegexMatch> Matches;
    std::uint32_t Options = 0;
    std::size_t Offset = 0;
    // The <= lets a last search at the very end still find an empty match there.
    while (Offset <= ASubject.size()) {
        std::optional<TRegexMatch> Found = MatchFrom(ASubject, Offset, Options);
        if (!Found)
            break;
        // The subject was checked as UTF-8 by the first search; no need again.
        Options = PCRE2_NO_UTF_CHECK;
        // An empty match would be found again at the same offset forever, so the search steps a
        // whole character past it.
        Offset =
            Found->End() > Found->Start() ? Found->End() : NextCharacter(ASubject, Found->End());
        Matches.push_back(std::move(*Found));
    }
    return Matches;
}
