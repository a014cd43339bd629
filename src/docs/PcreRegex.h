#pragma once

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// Owning holders for PCRE2 objects: each frees its object on every path.
template <auto FreeFunction> struct TPcre2Deleter {
    template <typename T> void operator()(T* AObject) const { FreeFunction(AObject); }
};
using TPcre2CodePtr = std::unique_ptr<pcre2_code, TPcre2Deleter<pcre2_code_free>>;
using TPcre2MatchDataPtr = std::unique_ptr<pcre2_match_data, TPcre2Deleter<pcre2_match_data_free>>;

// One successful match: byte offsets into the UTF-8 subject it was found in.
class TRegexMatch {
public:
    TRegexMatch(std::string_view ASubject, std::vector<std::size_t> AOffsets)
        : FSubject(ASubject), FOffsets(std::move(AOffsets)) {}

    std::size_t Start(int AGroup = 0) const { return FOffsets[2 * AGroup]; }
    std::size_t End(int AGroup = 0) const { return FOffsets[2 * AGroup + 1]; }
    // The text of a group; empty when the group took no part in the match.
    std::string_view Group(int AGroup = 0) const;

private:
    std::string_view FSubject;
    std::vector<std::size_t> FOffsets;
};

// A pattern compiled once (UTF-8 mode, case-sensitive) and matched many times.
class TPcreRegex {
public:
    explicit TPcreRegex(std::string_view APattern);

    std::optional<TRegexMatch> Match(std::string_view ASubject) const;
    // Every match left to right, without overlap, each search going on after
    // the end of the previous match.
    std::vector<TRegexMatch> MatchAll(std::string_view ASubject) const;

private:
    std::optional<TRegexMatch> MatchFrom(std::string_view ASubject, std::size_t AOffset,
                                         std::uint32_t AOptions) const;

    TPcre2CodePtr FCode;
};
