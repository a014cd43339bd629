#pragma once

// A small JSON value tree of our own. General-purpose libraries do not give
// what the container format needs: object members kept in their written
// order, numbers kept as the exact text they were written with (canonical
// JSON copies them unchanged), and strings as UTF-8 that the writers escape
// per UTF-16 code unit. The parser also rejects repeated member names.
//
// Every value is a 16-byte record. Null, true, false, and numbers and strings
// of up to ShortTextSize bytes live in the record itself; a longer text, the
// items of an array and the members of an object each take one heap block of
// exactly the size needed once parsed. A manifest with hundreds of thousands
// of segments thus costs a few times its text, not dozens.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

enum class TJsonKind : std::uint8_t {
    jkNull,
    jkFalse,
    jkTrue,
    jkNumber,
    jkString,
    jkArray,
    jkObject
};

class TJsonMember;

class TJsonValue {
public:
    // Longest text kept inside the record without a heap block.
    static constexpr std::size_t ShortTextSize = 14;

    TJsonValue() noexcept { ClearRecord(); } // null
    TJsonValue(const TJsonValue& AOther);
    TJsonValue(TJsonValue&& AOther) noexcept;
    TJsonValue& operator=(const TJsonValue& AOther);
    TJsonValue& operator=(TJsonValue&& AOther) noexcept;
    ~TJsonValue() { Release(); }

    static TJsonValue Null() { return TJsonValue(); }
    static TJsonValue Boolean(bool AValue);
    // ANumberText must be a JSON number; it is stored and written unchanged.
    static TJsonValue Number(std::string_view ANumberText);
    static TJsonValue Integer(std::int64_t AValue);
    static TJsonValue String(std::string_view AUtf8Text);
    static TJsonValue Array();
    static TJsonValue Object();
    // An array or object that takes over these items or members (moved out),
    // in one block of exactly their number.
    static TJsonValue ArrayOf(std::span<TJsonValue> AItems);
    static TJsonValue ObjectOf(std::span<TJsonMember> AMembers);

    TJsonKind Kind() const { return static_cast<TJsonKind>(FRecord[KindAt]); }
    bool IsObject() const { return Kind() == TJsonKind::jkObject; }
    bool IsArray() const { return Kind() == TJsonKind::jkArray; }
    bool IsString() const { return Kind() == TJsonKind::jkString; }
    bool IsNumber() const { return Kind() == TJsonKind::jkNumber; }

    // The decoded UTF-8 value of a string, or the written text of a number;
    // empty for any other kind. Valid while the value is unchanged.
    std::string_view Text() const;

    // The number as a whole integer, when it is written as one (no fraction,
    // no exponent) and fits; otherwise nothing.
    [[nodiscard]] std::optional<std::int64_t> AsInteger() const;

    // Items of an array (empty for any other kind).
    std::span<const TJsonValue> Items() const;
    std::span<TJsonValue> Items();
    void Append(TJsonValue AValue);

    // Members of an object in their order (empty for any other kind).
    std::span<const TJsonMember> Members() const;
    std::span<TJsonMember> Members();
    void Add(std::string_view AName, TJsonValue AValue);
    // The first member of that name, or null when there is none.
    const TJsonValue* Find(std::string_view AName) const;
    TJsonValue* Find(std::string_view AName);
    // Removes every member of that name; answers whether one was removed.
    bool Remove(std::string_view AName);
    // Removes every member for which APredicate(const TJsonMember&) holds,
    // keeping the others in order; answers how many were removed.
    template <class P> std::size_t RemoveMembersIf(P APredicate);

private:
    // Record layout: byte 0 the kind, byte 1 the length of a short text
    // (LongText when it lies in a block), bytes 2..15 the short text; for a
    // long text, an array or an object, bytes 4..7 hold the size or count and
    // bytes 8..15 the block.
    static constexpr std::size_t KindAt = 0;
    static constexpr std::size_t ShortSizeAt = 1;
    static constexpr std::size_t ShortTextAt = 2;
    static constexpr std::size_t CountAt = 4;
    static constexpr std::size_t BlockAt = 8;
    static constexpr std::uint8_t LongText = 0xFF;

    explicit TJsonValue(TJsonKind AKind) noexcept;
    static TJsonValue TextValue(TJsonKind AKind, std::string_view AText);

    void ClearRecord() noexcept;
    void Release() noexcept;
    void TakeFrom(TJsonValue& AOther) noexcept;
    void CopyFrom(const TJsonValue& AOther);

    std::uint32_t Count() const;
    void SetCount(std::uint32_t ACount);
    void* Block() const;
    void SetBlock(void* ABlock);
    std::size_t Capacity() const;
    void Reserve(std::size_t ACapacity);
    void ShrinkMembers(std::size_t ACount) noexcept;

    alignas(8) unsigned char FRecord[16];
};

// One member of an object: its name (UTF-8) and its value.
class TJsonMember {
public:
    TJsonMember(std::string_view AName, TJsonValue AValue)
        : FName(TJsonValue::String(AName)), Value(std::move(AValue)) {}

    std::string_view Name() const { return FName.Text(); }

private:
    TJsonValue FName;

public:
    TJsonValue Value;
};

template <class P> std::size_t TJsonValue::RemoveMembersIf(P APredicate) {
    if (!IsObject()) {
        return 0;
    }
    std::span<TJsonMember> All = Members();
    std::size_t Kept = 0;
    for (std::size_t Index = 0; Index < All.size(); ++Index) {
        if (APredicate(std::as_const(All[Index]))) {
            continue;
        }
        if (Kept != Index) {
            All[Kept] = std::move(All[Index]);
        }
        ++Kept;
    }
    const std::size_t Removed = All.size() - Kept;
    ShrinkMembers(Kept);
    return Removed;
}
