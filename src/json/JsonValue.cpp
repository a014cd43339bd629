/*
 * Implements the 16-byte TJsonValue record and the heap blocks behind it. Short texts sit in the
 * record itself; a long text owns a bare character block, while an array or object owns a block
 * that starts with a TBlockHeader holding its capacity, the count of live elements staying in the
 * record. Copying deep-copies every block, moving hands the record over bitwise and leaves the
 * source null, and Release frees exactly what the kind owns. Blocks are filled either all at once
 * (ArrayOf, ObjectOf, CopyBlock, where capacity equals count) or by doubling growth through
 * Reserve (Append, Add).
 */
#include "json/JsonValue.h"

#include "platform/Error.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <new>

namespace {

// An items or members block starts with its capacity; the elements follow,
// 8-byte aligned.
struct TBlockHeader {
    // Room for this many elements; how many are actually constructed is the count in the owning
    // record.
    std::uint32_t Capacity;
    // Pads the header to 8 bytes so the elements after it stay 8-byte aligned.
    std::uint32_t Unused;
};

template <class T> T* ElementsOf(void* ABlock) {
    // A null block yields a null pointer, which with a count of zero makes an empty span.
    return ABlock ? reinterpret_cast<T*>(static_cast<TBlockHeader*>(ABlock) + 1) : nullptr;
}

template <class T> void* AllocateBlock(std::size_t ACapacity) {
    // Raw memory only: no element is constructed here. Narrowing to 32 bits holds because each
    // caller passes either a size already passed through CheckedCount or a 32-bit count.
    void* Block = ::operator new(sizeof(TBlockHeader) + ACapacity * sizeof(T));
    static_cast<TBlockHeader*>(Block)->Capacity = static_cast<std::uint32_t>(ACapacity);
    return Block;
}

// Moves ACount elements from AFrom into a new block of ACapacity and frees
// AFrom.
template <class T> void* MoveToNewBlock(void* AFrom, std::size_t ACount, std::size_t ACapacity) {
    void* Block = AllocateBlock<T>(ACapacity);
    T* Source = ElementsOf<T>(AFrom);
    T* Target = ElementsOf<T>(Block);
    // Each element is moved and then destroyed in turn, so the old block can be freed afterwards
    // without running any destructor twice.
    for (std::size_t Index = 0; Index < ACount; ++Index) {
        new (Target + Index) T(std::move(Source[Index]));
        Source[Index].~T();
    }
    ::operator delete(AFrom);
    return Block;
}

// A new block holding AElements, moved in; they stay behind moved-from.
template <class T> void* BlockMovedFrom(std::span<T> AElements) {
    void* Block = AllocateBlock<T>(AElements.size());
    T* Target = ElementsOf<T>(Block);
    for (std::size_t Index = 0; Index < AElements.size(); ++Index) {
        // The sources are left valid but moved-from; the caller still owns and destroys them, as
        // the parser does by erasing its pending range.
        new (Target + Index) T(std::move(AElements[Index]));
    }
    return Block;
}

template <class T> void DestroyBlock(void* ABlock, std::size_t ACount) noexcept {
    T* Elements = ElementsOf<T>(ABlock);
    for (std::size_t Index = 0; Index < ACount; ++Index) {
        Elements[Index].~T();
    }
    ::operator delete(ABlock);
}

template <class T> void* CopyBlock(void* AFrom, std::size_t ACount) {
    void* Block = AllocateBlock<T>(ACount);
    T* Source = ElementsOf<T>(AFrom);
    T* Target = ElementsOf<T>(Block);
    std::size_t Done = 0;
    try {
        for (; Done < ACount; ++Done) {
            new (Target + Done) T(Source[Done]);
        }
    } catch (...) {
        DestroyBlock<T>(Block, Done);
        throw;
    }
    return Block;
}

std::uint32_t CheckedCount(std::size_t ASize) {
    if (ASize > std::numeric_limits<std::uint32_t>::max()) {
        // More than 4294967295 elements or bytes cannot be held in the record's 32-bit count.
        throw EVarnelError("JSON value is too large.");
    }
    return static_cast<std::uint32_t>(ASize);
}

} // namespace

TJsonValue::TJsonValue(TJsonKind AKind) noexcept {
    ClearRecord();
    FRecord[KindAt] = static_cast<unsigned char>(AKind);
}

TJsonValue::TJsonValue(const TJsonValue& AOther) {
    // Starting from a cleared, null record means CopyFrom has nothing to release when it assigns.
    ClearRecord();
    CopyFrom(AOther);
}

TJsonValue::TJsonValue(TJsonValue&& AOther) noexcept {
    TakeFrom(AOther);
}

TJsonValue& TJsonValue::operator=(const TJsonValue& AOther) {
    if (this != &AOther) {
        *this = TJsonValue(AOther);
    }
    return *this;
}

TJsonValue& TJsonValue::operator=(TJsonValue&& AOther) noexcept {
    if (this != &AOther) {
        // AOther may live inside this value: take it out before releasing.
        TJsonValue Taken(std::move(AOther));
        Release();
        TakeFrom(Taken);
    }
    return *this;
}

void TJsonValue::ClearRecord() noexcept {
    std::memset(FRecord, 0, sizeof FRecord);
}

void TJsonValue::TakeFrom(TJsonValue& AOther) noexcept {
    // The bitwise copy passes block ownership over, and clearing the source keeps both records
    // from freeing the same block. This record must hold nothing yet, since it is overwritten
    // without Release.
    std::memcpy(FRecord, AOther.FRecord, sizeof FRecord);
    AOther.ClearRecord();
}

void TJsonValue::Release() noexcept {
    switch (Kind()) {
    case TJsonKind::jkNumber:
    case TJsonKind::jkString:
        // A long text's block holds bare characters with no header, so it is freed directly.
        if (FRecord[ShortSizeAt] == LongText) {
            ::operator delete(Block());
        }
        break;
    case TJsonKind::jkArray:
        DestroyBlock<TJsonValue>(Block(), Count());
        break;
    case TJsonKind::jkObject:
        DestroyBlock<TJsonMember>(Block(), Count());
        break;
    default:
        break;
    }
    ClearRecord();
}

void TJsonValue::CopyFrom(const TJsonValue& AOther) {
    switch (AOther.Kind()) {
    case TJsonKind::jkNumber:
    case TJsonKind::jkString:
        *this = TextValue(AOther.Kind(), AOther.Text());
        return;
    case TJsonKind::jkArray:
        FRecord[KindAt] = AOther.FRecord[KindAt];
        // An empty array or object keeps the null block and zero count of its cleared record.
        if (AOther.Count() > 0) {
            SetBlock(CopyBlock<TJsonValue>(AOther.Block(), AOther.Count()));
            SetCount(AOther.Count());
        }
        return;
    case TJsonKind::jkObject:
        FRecord[KindAt] = AOther.FRecord[KindAt];
        if (AOther.Count() > 0) {
            SetBlock(CopyBlock<TJsonMember>(AOther.Block(), AOther.Count()));
            SetCount(AOther.Count());
        }
        return;
    default:
        std::memcpy(FRecord, AOther.FRecord, sizeof FRecord);
    }
}

std::uint32_t TJsonValue::Count() const {
    std::uint32_t Value = 0;
    std::memcpy(&Value, FRecord + CountAt, sizeof Value);
    return Value;
}

void TJsonValue::SetCount(std::uint32_t ACount) {
    std::memcpy(FRecord + CountAt, &ACount, sizeof ACount);
}

void* TJsonValue::Block() const {
    void* Value = nullptr;
    std::memcpy(&Value, FRecord + BlockAt, sizeof Value);
    return Value;
}

void TJsonValue::SetBlock(void* ABlock) {
    std::memcpy(FRecord + BlockAt, &ABlock, sizeof ABlock);
}

std::size_t TJsonValue::Capacity() const {
    void* Current = Block();
    return Current ? static_cast<const TBlockHeader*>(Current)->Capacity : 0;
}

void TJsonValue::Reserve(std::size_t ACapacity) {
    // Never shrinks: a request at or below the current room does nothing.
    if (ACapacity <= Capacity()) {
        return;
    }
    CheckedCount(ACapacity);
    // Any kind other than an array takes the member branch; Append and Add check the kind before
    // they can get here.
    SetBlock(IsArray() ? MoveToNewBlock<TJsonValue>(Block(), Count(), ACapacity)
                       : MoveToNewBlock<TJsonMember>(Block(), Count(), ACapacity));
}

void TJsonValue::ShrinkMembers(std::size_t ACount) noexcept {
    TJsonMember* All = ElementsOf<TJsonMember>(Block());
    // Destroys the members from ACount up to the old count; the block and its capacity stay as
    // they are.
    for (std::size_t Index = ACount; Index < Count(); ++Index) {
        All[Index].~TJsonMember();
    }
    SetCount(static_cast<std::uint32_t>(ACount));
}

TJsonValue TJsonValue::TextValue(TJsonKind AKind, std::string_view AText) {
    TJsonValue Result(AKind);
    // E.g. "3.14159" (7 bytes) is copied into the record after byte 1, which holds 7; a 20-byte
    // string takes a block instead.
    if (AText.size() <= ShortTextSize) {
        std::memcpy(Result.FRecord + ShortTextAt, AText.data(), AText.size());
        Result.FRecord[ShortSizeAt] = static_cast<unsigned char>(AText.size());
        return Result;
    }
    const std::uint32_t Size = CheckedCount(AText.size());
    void* Chars = ::operator new(Size);
    std::memcpy(Chars, AText.data(), Size);
    // LongText marks the switch; the size then occupies bytes 4..7, which a long text no longer
    // uses for characters.
    Result.FRecord[ShortSizeAt] = LongText;
    Result.SetCount(Size);
    Result.SetBlock(Chars);
    return Result;
}

TJsonValue TJsonValue::Boolean(bool AValue) {
    return TJsonValue(AValue ? TJsonKind::jkTrue : TJsonKind::jkFalse);
}

TJsonValue TJsonValue::Number(std::string_view ANumberText) {
    return TextValue(TJsonKind::jkNumber, ANumberText);
}

TJsonValue TJsonValue::Integer(std::int64_t AValue) {
    return Number(std::to_string(AValue));
}

TJsonValue TJsonValue::String(std::string_view AUtf8Text) {
    return TextValue(TJsonKind::jkString, AUtf8Text);
}

TJsonValue TJsonValue::Array() {
    return TJsonValue(TJsonKind::jkArray);
}

TJsonValue TJsonValue::Object() {
    return TJsonValue(TJsonKind::jkObject);
}

TJsonValue TJsonValue::ArrayOf(std::span<TJsonValue> AItems) {
    TJsonValue Result(TJsonKind::jkArray);
    if (!AItems.empty()) {
        const std::uint32_t Size = CheckedCount(AItems.size());
        Result.SetBlock(BlockMovedFrom(AItems));
        Result.SetCount(Size);
    }
    return Result;
}

TJsonValue TJsonValue::ObjectOf(std::span<TJsonMember> AMembers) {
    TJsonValue Result(TJsonKind::jkObject);
    if (!AMembers.empty()) {
        const std::uint32_t Size = CheckedCount(AMembers.size());
        Result.SetBlock(BlockMovedFrom(AMembers));
        Result.SetCount(Size);
    }
    return Result;
}

std::string_view TJsonValue::Text() const {
    if (!IsNumber() && !IsString()) {
        return {};
    }
    if (FRecord[ShortSizeAt] == LongText) {
        // The view points into the separate character block, while a short text's view points into
        // the record itself.
        return {static_cast<const char*>(Block()), Count()};
    }
    return {reinterpret_cast<const char*>(FRecord + ShortTextAt), FRecord[ShortSizeAt]};
}

std::optional<std::int64_t> TJsonValue::AsInteger() const {
    if (!IsNumber()) {
        return std::nullopt;
    }
    const std::string_view Digits = Text();
    std::int64_t Value = 0;
    const char* Last = Digits.data() + Digits.size();
    // from_chars stops at the first byte that cannot continue an integer: "1.5" and "1e3" stop
    // early and fail the End test, and "99999999999999999999" reports out of range.
    auto [End, Error] = std::from_chars(Digits.data(), Last, Value);
    if (Error != std::errc() || End != Last) {
        return std::nullopt; // fraction, exponent or out of range
    }
    return Value;
}

std::span<const TJsonValue> TJsonValue::Items() const {
    if (!IsArray()) {
        return {};
    }
    return {ElementsOf<const TJsonValue>(Block()), Count()};
}

std::span<TJsonValue> TJsonValue::Items() {
    if (!IsArray()) {
        return {};
    }
    return {ElementsOf<TJsonValue>(Block()), Count()};
}

void TJsonValue::Append(TJsonValue AValue) {
    if (!IsArray()) {
        throw EVarnelError("Only a JSON array takes items.");
    }
    if (Count() == Capacity()) {
        // Room doubles from 4: an empty array grows to 4, then 8, then 16; an array built by
        // ArrayOf has room for exactly its items, so its first Append doubles that number.
        Reserve(std::max<std::size_t>(4, 2 * Capacity()));
    }
    // Constructed in the first unbuilt slot, after which the count rises to include it.
    new (ElementsOf<TJsonValue>(Block()) + Count()) TJsonValue(std::move(AValue));
    SetCount(Count() + 1);
}

std::span<const TJsonMember> TJsonValue::Members() const {
    if (!IsObject()) {
        return {};
    }
    return {ElementsOf<const TJsonMember>(Block()), Count()};
}

std::span<TJsonMember> TJsonValue::Members() {
    if (!IsObject()) {
        return {};
    }
    return {ElementsOf<TJsonMember>(Block()), Count()};
}

void TJsonValue::Add(std::string_view AName, TJsonValue AValue) {
    if (!IsObject()) {
        throw EVarnelError("Only a JSON object takes members.");
    }
    // The member, with its own copy of AName, is made before Reserve frees the old members block,
    // because AName may point into that block: a short member name lives inside its member's
    // record.
    TJsonMember Member(AName, std::move(AValue));
    if (Count() == Capacity()) {
        Reserve(std::max<std::size_t>(4, 2 * Capacity()));
    }
    new (ElementsOf<TJsonMember>(Block()) + Count()) TJsonMember(std::move(Member));
    SetCount(Count() + 1);
}

const TJsonValue* TJsonValue::Find(std::string_view AName) const {
    // A linear scan that answers the first match; Add does not check names, so an object built
    // with it can hold later members of the same name.
    for (const TJsonMember& Member : Members()) {
        if (Member.Name() == AName) {
            return &Member.Value;
        }
    }
    return nullptr;
}

TJsonValue* TJsonValue::Find(std::string_view AName) {
    return const_cast<TJsonValue*>(std::as_const(*this).Find(AName));
}

bool TJsonValue::Remove(std::string_view AName) {
    return RemoveMembersIf(
               [AName](const TJsonMember& AMember) { return AMember.Name() == AName; }) > 0;
}
