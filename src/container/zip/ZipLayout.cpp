/*
 * Writes the ZIP records the container needs, and reads an archive back just far enough to find
 * one entry's data in place. The records written are local headers, central directory records and
 * end records, with ZIP64 fields only where a 32-bit or 16-bit field would overflow. All
 * multi-byte fields go through TFieldWriter and TFieldReader in little-endian order. Reading runs
 * in four steps: the end record, then the directory location (ZIP64 or classic), then a walk to
 * the wanted directory record, then that entry's local header. Each step is bounded by the start
 * of the structure after it, and all steps share one TArchiveWindow buffer. Reading rejects any
 * inconsistency by returning an empty optional rather than by throwing.
 */
#include "container/zip/ZipLayout.h"

#include "platform/Error.h"
#include "platform/TFile.h"

#include <algorithm>
#include <span>

namespace fs = std::filesystem;

namespace {

// Record signatures, written and compared as 32-bit little-endian values; FindEndRecord's
// first-byte shortcut relies on the low byte of EndSignature.
constexpr std::uint32_t LocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t CentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t Zip64EndSignature = 0x06064b50;
constexpr std::uint32_t Zip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t EndSignature = 0x06054b50;

// Sizes of each record's fixed part; the name and extra field follow it, and in a directory record
// so does the comment.
constexpr std::size_t LocalFixedSize = 30;
constexpr std::size_t CentralFixedSize = 46;
constexpr std::size_t Zip64EndSize = 56;
constexpr std::size_t Zip64EndLeadSize = 12; // signature and the record's own size field
constexpr std::size_t Zip64LocatorSize = 20;
constexpr std::size_t EndSize = 22;
constexpr std::size_t MaxFieldLength = 0xFFFF; // names, extra fields, comments

// IDs of the extra fields this file writes; every extra field starts with a 4-byte header holding
// its ID and its data length.
constexpr std::uint16_t Zip64ExtraId = 0x0001;
constexpr std::uint16_t PaddingExtraId = 0xD935;
constexpr std::size_t ExtraHeaderSize = 4;

// Stored in a classic field to say that the real value lives in the ZIP64 records.
constexpr std::uint16_t Marker16 = 0xFFFF;
constexpr std::uint32_t Marker32 = 0xFFFFFFFF;

// Version needed is 45 only when a header carries ZIP64 data; the external attributes put the
// regular-file mode 0100644 in their upper 16 bits.
constexpr std::uint16_t VersionDefault = 20;
constexpr std::uint16_t VersionZip64 = 45;
constexpr std::uint16_t VersionMadeBy = (3 << 8) | VersionZip64; // Unix
constexpr std::uint32_t RegularFileAttributes = 0100644u << 16;

// Entries with either flag set are refused on reading; with a data descriptor, the local header's
// sizes and CRC need not hold the final values.
constexpr std::uint16_t FlagEncrypted = 1u << 0;
constexpr std::uint16_t FlagDataDescriptor = 1u << 3;

// Any real container's directory is tiny; a huge one is refused unread.
constexpr std::uint64_t MaxDirectorySize = 64ull << 20;
// How much of the directory View reads at once while walking it, so that consecutive records come
// from one buffer fill.
constexpr std::size_t DirectoryReadAhead = 256u << 10;

// ---- Little-endian fields -------------------------------------------------

class TFieldWriter {
public:
    // Appends to the caller's buffer, which must outlive the writer; Put stores the low ABytes
    // bytes least significant first, so U16(0x1234) appends 0x34 and then 0x12.
    explicit TFieldWriter(TBytes& AOut) : FOut(AOut) {}
    void U16(std::uint16_t AValue) { Put(AValue, 2); }
    void U32(std::uint32_t AValue) { Put(AValue, 4); }
    void U64(std::uint64_t AValue) { Put(AValue, 8); }
    void Text(std::string_view AText) { FOut.insert(FOut.end(), AText.begin(), AText.end()); }
    void Zeros(std::size_t ACount) { FOut.insert(FOut.end(), ACount, 0); }

private:
    TBytes& FOut;
    void Put(std::uint64_t AValue, int ABytes) {
        for (int I = 0; I < ABytes; ++I)
            FOut.push_back(static_cast<std::uint8_t>(AValue >> (8 * I)));
    }
};

// Reads fields in order; a read past the end yields zeros and clears Ok().
class TFieldReader {
public:
    // The failure flag is sticky: after one short read, every later read fails too and returns
    // zeros, so a caller may read a whole record and then check Ok() once.
    explicit TFieldReader(std::span<const std::uint8_t> ABytes) : FBytes(ABytes) {}
    std::uint16_t U16() { return static_cast<std::uint16_t>(Get(2)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Get(4)); }
    std::uint64_t U64() { return Get(8); }
    void Skip(std::size_t ACount) { Take(ACount); }
    std::span<const std::uint8_t> Take(std::size_t ACount) {
        // Compares ACount with the bytes left instead of computing FPosition + ACount, so a huge
        // count cannot wrap; a failed Take returns an empty span and does not move the position.
        if (!FOk || ACount > FBytes.size() - FPosition) {
            FOk = false;
            return {};
        }
        auto Part = FBytes.subspan(FPosition, ACount);
        FPosition += ACount;
        return Part;
    }
    [[nodiscard]] bool Ok() const { return FOk; }

private:
    std::span<const std::uint8_t> FBytes;
    std::size_t FPosition = 0;
    bool FOk = true;

    // Assembles the bytes least significant first; example: bytes 0x34 0x12 read as U16 give
    // 0x1234, and a failed Take leaves Part empty, so the result is 0.
    std::uint64_t Get(std::size_t ACount) {
        std::uint64_t Value = 0;
        auto Part = Take(ACount);
        for (std::size_t I = 0; I < Part.size(); ++I)
            Value |= static_cast<std::uint64_t>(Part[I]) << (8 * I);
        return Value;
    }
};

// Compares raw name bytes with the expected name byte for byte; a length difference fails first.
bool SameBytes(std::span<const std::uint8_t> ABytes, std::string_view AText) {
    return ABytes.size() == AText.size() &&
           std::equal(ABytes.begin(), ABytes.end(), AText.begin(),
                      [](std::uint8_t B, char C) { return B == static_cast<std::uint8_t>(C); });
}

// ---- Writing ----------------------------------------------------------------

bool Overflows32(std::uint64_t AValue) {
    // 0xFFFFFFFF itself counts as overflowing, because storing it would read back as the marker.
    return AValue >= Marker32;
}

// Example: 5 stays 5, while both 0xFFFFFFFF and 0x100000000 become the marker.
std::uint32_t Field32(std::uint64_t AValue) {
    return Overflows32(AValue) ? Marker32 : static_cast<std::uint32_t>(AValue);
}

// The length field has 16 bits, so longer names throw; LocalHeaderSize and PutCommonFields both
// call this, so an overlong name is refused before any size depends on it.
std::uint16_t CheckedNameLength(std::string_view AName) {
    if (AName.size() > MaxFieldLength)
        throw EVarnelError("ZIP entry name too long.");
    return static_cast<std::uint16_t>(AName.size());
}

// A local header carries both sizes in its ZIP64 field, or neither.
std::vector<std::uint64_t> LocalZip64Values(const TZipEntryInfo& AEntry) {
    // Both sizes are listed once either one overflows, in the order Size, then CompressedSize, and
    // BuildLocalHeader then marks both classic fields.
    if (Overflows32(AEntry.Size) || Overflows32(AEntry.CompressedSize))
        return {AEntry.Size, AEntry.CompressedSize};
    return {};
}

// The directory record carries exactly the fields that overflow, in this order.
std::vector<std::uint64_t> CentralZip64Values(const TZipEntryInfo& AEntry) {
    // Values keep the order Size, CompressedSize, LocalHeaderOffset, and those that fit are
    // skipped; ReadTargetRecord resolves them in the same order. Example: if only the offset
    // overflows, there is one value and a 12-byte extra field.
    std::vector<std::uint64_t> Values;
    for (std::uint64_t Value : {AEntry.Size, AEntry.CompressedSize, AEntry.LocalHeaderOffset})
        if (Overflows32(Value))
            Values.push_back(Value);
    return Values;
}

std::size_t Zip64ExtraSize(const std::vector<std::uint64_t>& AValues) {
    // Example: two values take 4 + 16 = 20 bytes; no values means no extra field at all.
    return AValues.empty() ? 0 : ExtraHeaderSize + 8 * AValues.size();
}

// Writes the ID, a data length of 8 per value, and the 64-bit values; writes nothing for an empty
// list, matching the 0 that Zip64ExtraSize returns.
void PutZip64Extra(TFieldWriter& AWriter, const std::vector<std::uint64_t>& AValues) {
    if (AValues.empty())
        return;
    AWriter.U16(Zip64ExtraId);
    AWriter.U16(static_cast<std::uint16_t>(8 * AValues.size()));
    for (std::uint64_t Value : AValues)
        AWriter.U64(Value);
}

struct TDosDateTime {
    std::uint16_t Time = 0;
    std::uint16_t Date = 0;
};

// MS-DOS dates cover 1980 to 2107; times outside are clamped to the ends.
TDosDateTime ToDosDateTime(std::time_t ATime) {
    // localtime_r gives local time, and tm_year counts from 1900; a failed conversion or a year
    // before 1980 gives day 1 of month 1 of the first encodable year at time 0.
    std::tm Local{};
    if (!localtime_r(&ATime, &Local) || Local.tm_year < 80)
        return {0, (1 << 5) | 1};
    // Past the last encodable year, the result is year offset 127, month 12, day 31 at 23:59:58,
    // since the seconds field counts 29 units of two seconds.
    if (Local.tm_year > 207)
        return {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
    const int Seconds = std::min(Local.tm_sec, 59); // a leap second has no MS-DOS form
    // Time packs hour<<11 | minute<<5 | seconds/2, and date packs (year-1980)<<9 | month<<5 | day;
    // example: hour 14, minute 30, second 45 gives 14<<11 | 30<<5 | 22, losing one second to the
    // two-second resolution.
    return {static_cast<std::uint16_t>((Local.tm_hour << 11) | (Local.tm_min << 5) | (Seconds / 2)),
            static_cast<std::uint16_t>(((Local.tm_year - 80) << 9) | ((Local.tm_mon + 1) << 5) |
                                       Local.tm_mday)};
}

// The run of fields local and central headers share, from "version needed"
// to the extra field's length.
void PutCommonFields(TFieldWriter& AWriter, const TZipEntryInfo& AEntry, bool AZip64,
                     std::uint32_t ACompressedField, std::uint32_t ASizeField,
                     std::size_t AExtraLength) {
    // The ZIP64 choice changes only the version-needed value; flags are written as 0, so written
    // headers never carry the encryption or data-descriptor bits.
    const TDosDateTime Modified = ToDosDateTime(AEntry.ModifiedTime);
    AWriter.U16(AZip64 ? VersionZip64 : VersionDefault);
    AWriter.U16(0); // flags
    AWriter.U16(AEntry.Method);
    AWriter.U16(Modified.Time);
    AWriter.U16(Modified.Date);
    AWriter.U32(AEntry.Crc32);
    AWriter.U32(ACompressedField);
    AWriter.U32(ASizeField);
    AWriter.U16(CheckedNameLength(AEntry.Name));
    // AExtraLength must fit in 16 bits: BuildLocalHeader's padding check ensures this for local
    // headers, and a directory record's extra field is at most 4 + 24 = 28 bytes.
    AWriter.U16(static_cast<std::uint16_t>(AExtraLength));
}

void PutCentralRecord(TFieldWriter& AWriter, const TZipEntryInfo& AEntry) {
    // A directory record lists only the overflowing values, and each of its classic size and
    // offset fields holds the marker exactly when that value overflowed.
    const std::vector<std::uint64_t> Zip64 = CentralZip64Values(AEntry);
    AWriter.U32(CentralHeaderSignature);
    AWriter.U16(VersionMadeBy);
    PutCommonFields(AWriter, AEntry, !Zip64.empty(), Field32(AEntry.CompressedSize),
                    Field32(AEntry.Size), Zip64ExtraSize(Zip64));
    AWriter.U16(0); // comment length
    AWriter.U16(0); // disk number
    AWriter.U16(0); // internal attributes
    AWriter.U32(RegularFileAttributes);
    AWriter.U32(Field32(AEntry.LocalHeaderOffset));
    AWriter.Text(AEntry.Name);
    PutZip64Extra(AWriter, Zip64);
}

// Writes the ZIP64 end record and then its locator directly after it; both entry counts hold the
// full count, and both disk numbers are 0.
void PutZip64EndRecords(TFieldWriter& AWriter, std::uint64_t ACount, std::uint64_t ADirectorySize,
                        std::uint64_t ADirectoryOffset) {
    AWriter.U32(Zip64EndSignature);
    AWriter.U64(Zip64EndSize - Zip64EndLeadSize);
    AWriter.U16(VersionMadeBy);
    AWriter.U16(VersionZip64);
    AWriter.U32(0); // this disk
    AWriter.U32(0); // disk holding the directory
    AWriter.U64(ACount);
    AWriter.U64(ACount);
    AWriter.U64(ADirectorySize);
    AWriter.U64(ADirectoryOffset);

    AWriter.U32(Zip64LocatorSignature);
    AWriter.U32(0); // disk holding the ZIP64 end record
    // The ZIP64 end record starts right after the directory records, so its offset is the
    // directory offset plus the directory size; ReadZip64Place checks this through EndsAt.
    AWriter.U64(ADirectoryOffset + ADirectorySize);
    AWriter.U32(1); // disk count
}

void PutEndRecord(TFieldWriter& AWriter, std::uint64_t ACount, std::uint64_t ADirectorySize,
                  std::uint64_t ADirectoryOffset) {
    // The classic counts clamp to 0xFFFF, the marker; example: 70000 entries store 0xFFFF here,
    // while the ZIP64 record holds 70000.
    const auto Count = static_cast<std::uint16_t>(std::min<std::uint64_t>(ACount, Marker16));
    AWriter.U32(EndSignature);
    AWriter.U16(0); // this disk
    AWriter.U16(0); // disk holding the directory
    AWriter.U16(Count);
    AWriter.U16(Count);
    // Size and offset become markers from 0xFFFFFFFF up, the same test BuildCentralDirectory uses
    // to decide on adding the ZIP64 records.
    AWriter.U32(Field32(ADirectorySize));
    AWriter.U32(Field32(ADirectoryOffset));
    AWriter.U16(0); // comment length
}

} // namespace

// When a ZIP64 field is present, both classic size fields hold the marker even if only one size
// overflows; ReadDataOffset expects exactly this.
TBytes BuildLocalHeader(const TZipEntryInfo& AEntry, std::size_t APadding) {
    const std::vector<std::uint64_t> Zip64 = LocalZip64Values(AEntry);
    const std::size_t Zip64Size = Zip64ExtraSize(Zip64);
    // Padding must fit in the 16-bit extra length beside the ZIP64 field: with 20 bytes of ZIP64
    // data the largest padding is 65515, and without it 65535. Values 1 to 3 are refused because
    // the padding field's own header takes 4 bytes.
    if (APadding != 0 && (APadding < MinZipPadding || APadding > MaxFieldLength - Zip64Size))
        throw EVarnelError("ZIP header padding out of range.");
    TBytes Header;
    // LocalHeaderSize checks the name length, so an overlong name throws here before anything is
    // written.
    Header.reserve(LocalHeaderSize(AEntry) + APadding);
    TFieldWriter Writer(Header);
    Writer.U32(LocalHeaderSignature);
    const std::uint32_t CompressedField = Zip64.empty() ? Field32(AEntry.CompressedSize) : Marker32;
    const std::uint32_t SizeField = Zip64.empty() ? Field32(AEntry.Size) : Marker32;
    PutCommonFields(Writer, AEntry, !Zip64.empty(), CompressedField, SizeField,
                    Zip64Size + APadding);
    Writer.Text(AEntry.Name);
    PutZip64Extra(Writer, Zip64);
    // The padding field follows the ZIP64 field, and its length counts only its zero data;
    // example: APadding 10 writes a 4-byte header and 6 zeros.
    if (APadding != 0) {
        Writer.U16(PaddingExtraId);
        Writer.U16(static_cast<std::uint16_t>(APadding - ExtraHeaderSize));
        Writer.Zeros(APadding - ExtraHeaderSize);
    }
    return Header;
}

// Must stay in step with BuildLocalHeader without padding: 30 fixed bytes, the name, and 20 more
// bytes when either size overflows.
std::size_t LocalHeaderSize(const TZipEntryInfo& AEntry) {
    return LocalFixedSize + CheckedNameLength(AEntry.Name) +
           Zip64ExtraSize(LocalZip64Values(AEntry));
}

// ACentralOffset is where the returned bytes will start in the file; it goes into the end records
// and, together with the count and size, decides whether the ZIP64 records are added.
TBytes BuildCentralDirectory(const std::vector<TZipEntryInfo>& AEntries,
                             std::uint64_t ACentralOffset) {
    TBytes Directory;
    TFieldWriter Writer(Directory);
    for (const TZipEntryInfo& Entry : AEntries)
        PutCentralRecord(Writer, Entry);
    // Size counts only the directory records, because it is taken before any end record is
    // appended.
    const std::uint64_t Size = Directory.size();
    const std::uint64_t Count = AEntries.size();
    // Example: 70000 entries, or a directory starting at 0x100000000, adds the ZIP64 end record
    // and locator; the classic end record is written last in every case.
    if (Count > Marker16 || Overflows32(Size) || Overflows32(ACentralOffset))
        PutZip64EndRecords(Writer, Count, Size, ACentralOffset);
    PutEndRecord(Writer, Count, Size, ACentralOffset);
    return Directory;
}

// ---- Reading ----------------------------------------------------------------

namespace {

// Hands out pieces of the archive through one bounded buffer, so reading the
// directory record by record does not mean one system call per record. A
// piece is only handed out when it lies wholly before ALimit.
class TArchiveWindow {
public:
    // Takes the file size once, and every View is clamped to it, so later growth of the file is
    // ignored.
    explicit TArchiveWindow(const fs::path& APath)
        : FFile(TFile::OpenToRead(APath)), FFileSize(FFile.Size()) {}

    std::uint64_t FileSize() const { return FFileSize; }

    // The view stays valid until the next call. When the bytes must be read,
    // up to AReadAhead bytes are (the directory is read record by record).
    [[nodiscard]] std::optional<std::span<const std::uint8_t>> View(std::uint64_t AOffset,
                                                                    std::size_t ALength,
                                                                    std::uint64_t ALimit,
                                                                    std::size_t AReadAhead = 0) {
        // Checks the range against the limit without computing AOffset + ALength, so no sum can
        // wrap.
        ALimit = std::min(ALimit, FFileSize);
        if (AOffset > ALimit || ALength > ALimit - AOffset)
            return std::nullopt;
        // Refills only when the requested range is not wholly inside the buffer. Example: offset
        // 1000, length 46, a read-ahead of 256 KiB and a limit of 5000 read 4000 bytes starting at
        // 1000. The read-ahead never passes the limit.
        if (AOffset < FStart || AOffset - FStart > FBuffer.size() ||
            ALength > FBuffer.size() - (AOffset - FStart))
            Fill(AOffset, std::max<std::uint64_t>(
                              ALength, std::min<std::uint64_t>(AReadAhead, ALimit - AOffset)));
        if (AOffset < FStart || ALength > FBuffer.size() - (AOffset - FStart))
            return std::nullopt; // the file shrank under us
        return std::span<const std::uint8_t>(FBuffer).subspan(AOffset - FStart, ALength);
    }

private:
    TFile FFile;
    std::uint64_t FFileSize;
    TBytes FBuffer;
    std::uint64_t FStart = 0;

    // The buffer is cut to what ReadAt returned, so View can notice a short read; refilling
    // replaces the old contents, which is why earlier views do not survive the next call.
    void Fill(std::uint64_t AOffset, std::uint64_t ALength) {
        FBuffer.resize(static_cast<std::size_t>(ALength));
        FBuffer.resize(FFile.ReadAt(AOffset, FBuffer));
        FStart = AOffset;
    }
};

// Where the central directory lies and how many records it holds, taken from whichever end record
// was used.
struct TDirectoryPlace {
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;
    std::uint64_t Count = 0;
};

// The classic end record's fields in record order, plus the record's file position; DiskCount is
// the third 16-bit field and Count the fourth.
struct TEndRecord {
    std::uint64_t Position = 0;
    std::uint16_t Disk = 0;
    std::uint16_t DirectoryDisk = 0;
    std::uint16_t DiskCount = 0;
    std::uint16_t Count = 0;
    std::uint32_t DirectorySize = 0;
    std::uint32_t DirectoryOffset = 0;
};

// The end record sits within the last 64 KiB + 22 bytes (its comment is at
// most 64 KiB); exactly one candidate may have a comment that ends the file.
[[nodiscard]] std::optional<TEndRecord> FindEndRecord(TArchiveWindow& AFile) {
    // Example: a 100-byte file gives a 100-byte tail starting at 0; a file shorter than 22 bytes
    // can hold no end record and is refused below.
    const std::uint64_t TailSize =
        std::min<std::uint64_t>(AFile.FileSize(), EndSize + MaxFieldLength);
    const std::uint64_t TailStart = AFile.FileSize() - TailSize;
    auto Tail = AFile.View(TailStart, static_cast<std::size_t>(TailSize), AFile.FileSize());
    if (!Tail || TailSize < EndSize)
        return std::nullopt;
    std::optional<TEndRecord> Found;
    // Every position is tried, rather than stopping at the first match, so that a second candidate
    // that also ends the file is detected.
    for (std::size_t At = 0; At + EndSize <= Tail->size(); ++At) {
        if ((*Tail)[At] != (EndSignature & 0xFF)) // most bytes are not 'P'
            continue;
        TFieldReader Reader(Tail->subspan(At));
        if (Reader.U32() != EndSignature)
            continue;
        // Braced initialisation evaluates its elements left to right, so the six fields are read
        // in record order.
        TEndRecord Record{TailStart + At, Reader.U16(), Reader.U16(), Reader.U16(),
                          Reader.U16(),   Reader.U32(), Reader.U32()};
        // The next U16 is the comment length, and a candidate counts only if record plus comment
        // end exactly at the file's end; the loop bound keeps every read inside the tail.
        if (At + EndSize + Reader.U16() != Tail->size())
            continue;
        if (Found)
            return std::nullopt; // ambiguous
        Found = Record;
    }
    return Found;
}

// A field agrees when it equals the value or holds the marker that defers to the ZIP64 record.
bool FitsMarked16(std::uint16_t AField, std::uint64_t AValue) {
    return AField == Marker16 || AField == AValue;
}

bool FitsMarked32(std::uint32_t AField, std::uint64_t AValue) {
    return AField == Marker32 || AField == AValue;
}

// The directory must end exactly where the end records begin.
bool EndsAt(const TDirectoryPlace& APlace, std::uint64_t APosition) {
    // The order is checked before subtracting so that nothing can wrap; example: offset 100 with
    // size 50 ends at position 150.
    return APlace.Offset <= APosition && APlace.Size == APosition - APlace.Offset;
}

// Reads the ZIP64 end record through the locator just before the classic end
// record; the classic fields must be markers or agree with it.
[[nodiscard]] std::optional<TDirectoryPlace> ReadZip64Place(TArchiveWindow& AFile,
                                                            const TEndRecord& AEnd) {
    // HasZip64Locator has already ensured Position >= 20, so this cannot wrap; the view may not
    // reach past the end record.
    const std::uint64_t LocatorPosition = AEnd.Position - Zip64LocatorSize;
    auto LocatorBytes = AFile.View(LocatorPosition, Zip64LocatorSize, AEnd.Position);
    if (!LocatorBytes)
        return std::nullopt;
    TFieldReader Locator(*LocatorBytes);
    // Only a single-disk layout is accepted: the ZIP64 end record on disk 0 and at most one disk
    // in all.
    Locator.Skip(4); // signature
    const std::uint32_t RecordDisk = Locator.U32();
    const std::uint64_t RecordOffset = Locator.U64();
    const std::uint32_t DiskCount = Locator.U32();
    if (RecordDisk != 0 || DiskCount > 1)
        return std::nullopt;

    // The locator's fields were all read above, because this View may refill the buffer they came
    // from; the ZIP64 end record must lie wholly before the locator.
    auto RecordBytes = AFile.View(RecordOffset, Zip64EndSize, LocatorPosition);
    if (!RecordBytes)
        return std::nullopt;
    TFieldReader Record(*RecordBytes);
    const std::uint32_t Signature = Record.U32();
    const std::uint64_t RecordSize = Record.U64();
    Record.Skip(4); // versions
    const std::uint32_t Disk = Record.U32();
    const std::uint32_t DirectoryDisk = Record.U32();
    const std::uint64_t CountOnDisk = Record.U64();
    TDirectoryPlace Place;
    Place.Count = Record.U64();
    Place.Size = Record.U64();
    Place.Offset = Record.U64();
    // The record's size field must cover every byte up to the locator, so extensible data is
    // allowed but a gap is not. View already ensured RecordOffset + 56 <= LocatorPosition, so the
    // subtraction cannot wrap.
    if (Signature != Zip64EndSignature ||
        RecordSize != LocatorPosition - RecordOffset - Zip64EndLeadSize || Disk != 0 ||
        DirectoryDisk != 0 || CountOnDisk != Place.Count || !EndsAt(Place, RecordOffset))
        return std::nullopt;
    // Each classic field must be the marker or repeat the ZIP64 value; example: a classic count of
    // 3 beside a ZIP64 count of 4 rejects the archive.
    if (!FitsMarked16(AEnd.Disk, 0) || !FitsMarked16(AEnd.DirectoryDisk, 0) ||
        !FitsMarked16(AEnd.DiskCount, Place.Count) || !FitsMarked16(AEnd.Count, Place.Count) ||
        !FitsMarked32(AEnd.DirectorySize, Place.Size) ||
        !FitsMarked32(AEnd.DirectoryOffset, Place.Offset))
        return std::nullopt;
    return Place;
}

[[nodiscard]] std::optional<TDirectoryPlace> ReadClassicPlace(const TEndRecord& AEnd) {
    // Requires a single disk, agreeing counts and no marker in size or offset, so a marked archive
    // without a locator is refused; the directory must end where the end record starts.
    const TDirectoryPlace Place{AEnd.DirectoryOffset, AEnd.DirectorySize, AEnd.Count};
    if (AEnd.Disk != 0 || AEnd.DirectoryDisk != 0 || AEnd.DiskCount != AEnd.Count ||
        AEnd.DirectorySize == Marker32 || AEnd.DirectoryOffset == Marker32 ||
        !EndsAt(Place, AEnd.Position))
        return std::nullopt;
    return Place;
}

// Only the four bytes before the end record decide the path; once they match, a failure in
// ReadZip64Place is final and the classic fields are not tried.
bool HasZip64Locator(TArchiveWindow& AFile, const TEndRecord& AEnd) {
    if (AEnd.Position < Zip64LocatorSize)
        return false;
    auto Bytes = AFile.View(AEnd.Position - Zip64LocatorSize, 4, AEnd.Position);
    return Bytes && TFieldReader(*Bytes).U32() == Zip64LocatorSignature;
}

[[nodiscard]] std::optional<TDirectoryPlace> FindDirectory(TArchiveWindow& AFile) {
    const std::optional<TEndRecord> End = FindEndRecord(AFile);
    if (!End)
        return std::nullopt;
    std::optional<TDirectoryPlace> Place =
        HasZip64Locator(AFile, *End) ? ReadZip64Place(AFile, *End) : ReadClassicPlace(*End);
    // Directories over 64 MiB are refused before any of their bytes are read.
    if (!Place || Place->Size > MaxDirectorySize)
        return std::nullopt;
    return Place;
}

// The fields of one directory record, with ZIP64 values already put in place of markers.
struct TEntryRecord {
    std::uint16_t Flags = 0;
    std::uint16_t Method = 0;
    std::uint32_t Crc32 = 0;
    std::uint64_t CompressedSize = 0;
    std::uint64_t Size = 0;
    std::uint64_t LocalHeaderOffset = 0;
};

// The data of the extra field AId, if the extra block holds one.
[[nodiscard]] std::optional<std::span<const std::uint8_t>>
FindExtra(std::span<const std::uint8_t> AExtra, std::uint16_t AId) {
    // Walks the extra fields in turn, each a 2-byte ID, a 2-byte length and that many data bytes.
    // The first field with the ID wins. An empty block, a truncated field, or running off the end
    // without a match makes a read fail and gives no result.
    TFieldReader Reader(AExtra);
    for (;;) {
        const std::uint16_t Id = Reader.U16();
        const std::uint16_t Length = Reader.U16();
        auto Data = Reader.Take(Length);
        if (!Reader.Ok())
            return std::nullopt;
        if (Id == AId)
            return Data;
    }
}

// Replaces each marked field by the next value of the ZIP64 extra field.
[[nodiscard]] bool ResolveZip64(std::span<const std::uint8_t> AExtra,
                                std::initializer_list<std::pair<std::uint64_t*, bool>> AFields) {
    // A missing ZIP64 field becomes an empty reader: that is fine when nothing is marked, and
    // fails on the first marked field otherwise. Values beyond those needed are ignored.
    auto Data = FindExtra(AExtra, Zip64ExtraId);
    TFieldReader Reader(Data.value_or(std::span<const std::uint8_t>{}));
    for (auto [Field, Marked] : AFields)
        if (Marked)
            *Field = Reader.U64();
    return Reader.Ok();
}

[[nodiscard]] std::optional<TEntryRecord> ReadTargetRecord(TArchiveWindow& AFile,
                                                           std::uint64_t APosition,
                                                           std::uint64_t ALimit,
                                                           std::string_view AName) {
    // ReadEntryRecord has just viewed these same bytes, so this View is served from the buffer
    // without a new read.
    auto Fixed = AFile.View(APosition, CentralFixedSize, ALimit, DirectoryReadAhead);
    if (!Fixed)
        return std::nullopt;
    TFieldReader Reader(*Fixed);
    Reader.Skip(8); // signature (checked by the caller), versions
    TEntryRecord Entry;
    Entry.Flags = Reader.U16();
    Entry.Method = Reader.U16();
    Reader.Skip(4); // time, date
    Entry.Crc32 = Reader.U32();
    Entry.CompressedSize = Reader.U32();
    Entry.Size = Reader.U32();
    const std::uint16_t NameLength = Reader.U16();
    const std::uint16_t ExtraLength = Reader.U16();
    const std::uint16_t CommentLength = Reader.U16();
    const std::uint16_t Disk = Reader.U16();
    Reader.Skip(6); // attributes
    Entry.LocalHeaderOffset = Reader.U32();

    // Every fixed field has been copied into locals above, because the next View may refill the
    // buffer and leave Fixed dangling.
    const std::size_t VariableLength = std::size_t{NameLength} + ExtraLength;
    auto Variable =
        AFile.View(APosition + CentralFixedSize, VariableLength, ALimit, DirectoryReadAhead);
    // The comment is never read, only required to fit before the directory's end; View has already
    // placed position + 46 + name + extra at or below ALimit, so the subtraction cannot wrap.
    if (!Variable || CommentLength > ALimit - (APosition + CentralFixedSize + VariableLength) ||
        !SameBytes(Variable->first(NameLength), AName))
        return std::nullopt;
    // Marked fields are replaced in the order the writer stores them: size, compressed size,
    // offset.
    if (!ResolveZip64(Variable->subspan(NameLength),
                      {{&Entry.Size, Entry.Size == Marker32},
                       {&Entry.CompressedSize, Entry.CompressedSize == Marker32},
                       {&Entry.LocalHeaderOffset, Entry.LocalHeaderOffset == Marker32}}))
        return std::nullopt;
    // A ZIP64 disk number would follow the offset; any value other than 0 is refused anyway.
    if (Disk != 0 || (Entry.Flags & (FlagEncrypted | FlagDataDescriptor)) != 0)
        return std::nullopt;
    return Entry;
}

// Walks the directory up to record AIndex, checking every record's signature.
[[nodiscard]] std::optional<TEntryRecord> ReadEntryRecord(TArchiveWindow& AFile,
                                                          const TDirectoryPlace& APlace,
                                                          std::size_t AIndex,
                                                          std::string_view AName) {
    // Each record's length comes from its own name, extra and comment lengths, and every View is
    // limited to the directory's end, so a bad length stops the walk instead of leaving the
    // directory.
    if (AIndex >= APlace.Count)
        return std::nullopt;
    const std::uint64_t End = APlace.Offset + APlace.Size;
    std::uint64_t Position = APlace.Offset;
    for (std::size_t Index = 0;; ++Index) {
        auto Fixed = AFile.View(Position, CentralFixedSize, End, DirectoryReadAhead);
        if (!Fixed)
            return std::nullopt;
        TFieldReader Reader(*Fixed);
        if (Reader.U32() != CentralHeaderSignature)
            return std::nullopt;
        if (Index == AIndex)
            return ReadTargetRecord(AFile, Position, End, AName);
        // After the 4-byte signature, skipping 24 bytes reaches the three length fields at offset
        // 28; example: a name of 8 with no extra and no comment moves 54 bytes to the next record.
        Reader.Skip(24);
        const std::uint64_t Lengths = std::uint64_t{Reader.U16()} + Reader.U16() + Reader.U16();
        Position += CentralFixedSize + Lengths;
    }
}

// Checks the local header against the directory record and answers where the
// data begins; data must end before the directory starts.
[[nodiscard]] std::optional<std::uint64_t> ReadDataOffset(TArchiveWindow& AFile,
                                                          const TEntryRecord& AEntry,
                                                          std::uint64_t ADirectoryOffset,
                                                          std::string_view AName) {
    // The local header, with its name and extra field, must lie wholly before the directory.
    auto Fixed = AFile.View(AEntry.LocalHeaderOffset, LocalFixedSize, ADirectoryOffset);
    if (!Fixed)
        return std::nullopt;
    TFieldReader Reader(*Fixed);
    const std::uint32_t Signature = Reader.U32();
    Reader.Skip(2); // version
    const std::uint16_t Flags = Reader.U16();
    const std::uint16_t Method = Reader.U16();
    Reader.Skip(4); // time, date
    const std::uint32_t Crc = Reader.U32();
    std::uint64_t CompressedSize = Reader.U32();
    std::uint64_t Size = Reader.U32();
    const std::uint16_t NameLength = Reader.U16();
    const std::uint16_t ExtraLength = Reader.U16();
    // Method and CRC must match the directory record; the sizes are compared after ZIP64
    // resolution below.
    if (Signature != LocalHeaderSignature || Method != AEntry.Method || Crc != AEntry.Crc32 ||
        (Flags & (FlagEncrypted | FlagDataDescriptor)) != 0)
        return std::nullopt;

    const std::uint64_t VariableOffset = AEntry.LocalHeaderOffset + LocalFixedSize;
    auto Variable =
        AFile.View(VariableOffset, std::size_t{NameLength} + ExtraLength, ADirectoryOffset);
    // The local name is checked against the expected name on its own, apart from the directory
    // record's name.
    if (!Variable || !SameBytes(Variable->first(NameLength), AName))
        return std::nullopt;
    // A local ZIP64 field holds both sizes whenever either is marked.
    const bool Zip64 = Size == Marker32 || CompressedSize == Marker32;
    if (!ResolveZip64(Variable->subspan(NameLength), {{&Size, Zip64}, {&CompressedSize, Zip64}}) ||
        Size != AEntry.Size || CompressedSize != AEntry.CompressedSize)
        return std::nullopt;

    // Data begins after the name and the whole extra block, padding included; example: a header at
    // 0 with a name of 8 and an extra of 20 has data at 58. View ensured DataOffset <=
    // ADirectoryOffset, so the check below cannot wrap.
    const std::uint64_t DataOffset = VariableOffset + Variable->size();
    if (AEntry.CompressedSize > ADirectoryOffset - DataOffset)
        return std::nullopt;
    return DataOffset;
}

} // namespace

std::optional<TZipDataRange> LocateZipEntryData(const fs::path& APath, std::size_t AIndex,
                                                std::string_view AExpectedName) {
    // One window serves every step, so the directory and header reads share its buffer; its
    // constructor throws if the file cannot be opened.
    TArchiveWindow File(APath);
    const std::optional<TDirectoryPlace> Place = FindDirectory(File);
    if (!Place)
        return std::nullopt;
    const std::optional<TEntryRecord> Entry = ReadEntryRecord(File, *Place, AIndex, AExpectedName);
    if (!Entry)
        return std::nullopt;
    const std::optional<std::uint64_t> DataOffset =
        ReadDataOffset(File, *Entry, Place->Offset, AExpectedName);
    if (!DataOffset)
        return std::nullopt;
    // Sizes, CRC and method come from the directory record, which the local header has been
    // checked to agree with.
    return TZipDataRange{*DataOffset, Entry->CompressedSize, Entry->Size, Entry->Crc32,
                         Entry->Method};
}
