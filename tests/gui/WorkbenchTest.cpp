// The crypto workbench driven through its fields and buttons: published
// vectors, the reading rules of the field kinds, and failures with their
// exact log line and error box.
#include "GuiTestMain.h"
#include "TWindowHarness.h"

#include <QCryptographicHash>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {
// Every workbench field; the failure cases check that none of them changes.
const QStringList WorkbenchFields = {
    "edtAESKeyHex",        "edtAESIVHex",    "edtAESAADHex",     "edtAESPlaintextHex",
    "edtAESCiphertextHex", "edtAESTagHex",   "edtHashInputHex",  "edtHashOutputHex",
    "edtHMACKeyHex",       "edtHMACDataHex", "edtHMACOutputHex", "edtHKDFDEKHex",
    "edtHKDFIVHex",        "edtHKDFIndex",   "edtHKDFOutputHex", "edtSegmentIVOutputHex",
    "edtWrapKEKHex",       "edtWrapDEKHex",  "edtWrappedKeyHex"};

// Hex digit counts: 64 digits make a 32-byte key, 32 digits a 16-byte plaintext, and 24 digits a
// 12-byte IV. These are the texts the window starts with.
const QString Zeros64(64, u'0'), Zeros32(32, u'0'), Zeros24(24, u'0');
// Bytes 00 through 1F, 32 bytes in all. The tests use it both as the HKDF DEK and as the key-wrap
// KEK.
const QString CountingKey = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";
const QString CountingIV = "000102030405060708090A0B";
// The ciphertext and tag the window shows at startup. The zero-vector rows expect encrypting the
// all-zero startup inputs to give them again.
const QString ZeroVectorCiphertext = "CEA7403D4D606B6E074EC5D3BAF39D18";
const QString ZeroVectorTag = "D0D1C8A799996BF0265B98B5D48AB919";
const QString AbcDigest = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
const QString EmptyDigest = "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855";
// The expected segment-key and segment-IV outputs for CountingKey, CountingIV and index 3, the
// field values the window starts with.
const QString SegmentKey3 = "64B4C9C2244B87EC09737BF407B7E007F2ADA9279FF7C9BB209FE1E36E440F6B";
const QString SegmentIV3 = "FF9FDA6F8C840DACF32D9FA7";
// 16 bytes of key data that wrap under CountingKey into the 24-byte Rfc3394Wrapped, which is 8
// bytes longer (32 hex digits become 48).
const QString Rfc3394KeyData = "00112233445566778899AABBCCDDEEFF";
const QString Rfc3394Wrapped = "64E8C3F9CE0F5BA263E9777905818A2A93C8191E7D6E8AE7";

// GCM test case 16: 256-bit key, 96-bit IV, 20 bytes of AAD, 60 bytes of data.
const QString Gcm16Key = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
// The inputs are in lower case and the expected outputs in upper case. The rows expect lower-case
// hex to be accepted and echoed unchanged in the log, while results are written in upper case. The
// plaintext and ciphertext are 120 hex digits each, so 60 bytes.
const QString Gcm16IV = "cafebabefacedbaddecaf888";
const QString Gcm16AAD = "feedfacedeadbeeffeedfacedeadbeefabaddad2";
const QString Gcm16Plain = "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                           "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39";
const QString Gcm16Cipher = "522DC1F099567D07F47F37A32A84427D643A8CDCBFE5C0C97598A2BD2555D1AA"
                            "8CB08E48590DBB3DA7B08B1056828838C5F61E6393BA7A0ABCC9F662";
const QString Gcm16Tag = "76FC6ECE0F4E1768CDDF8853BB2D551B";

// SHA-256 of some bytes by Qt's own implementation, for inputs without a published digest.
QString QtDigest(const QByteArray& ABytes) {
    // Gives an independent reference digest in upper-case hex, the form the window writes to
    // edtHashOutputHex.
    return QString::fromLatin1(
        QCryptographicHash::hash(ABytes, QCryptographicHash::Sha256).toHex().toUpper());
}

// "name=value" pairs; the value runs to the end and may be empty.
QMap<QString, QString> FieldTexts(const QStringList& APairs) {
    // Maps are sorted by key, so Type sets fields in name order rather than list order. If a name
    // repeats, the last value wins.
    QMap<QString, QString> Result;
    for (const QString& Pair : APairs) {
        // Only the first '=' splits, so a value may itself contain '='. Without any '=', Split is
        // -1, and both left(-1) and mid(0) return the whole pair.
        const qsizetype Split = Pair.indexOf(u'=');
        Result.insert(Pair.left(Split), Pair.mid(Split + 1));
    }
    return Result;
}

// Anchored at the start: "hh:mm:ss | ". QString::remove with this pattern therefore strips only
// the leading stamp, never a later " | " inside the text.
const QRegularExpression StampPattern("^\\d\\d:\\d\\d:\\d\\d \\| ");
} // namespace

// init and cleanup build a new harness around each test function and each data row, so fields, log
// and shown messages never carry over.
class TWorkbenchTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        FHarness = std::make_unique<TWindowHarness>();
        // Clears whatever the window logged while it was built, so UnstampedLog holds only the
        // lines caused by the test's own click.
        FHarness->Window().memLog->clear();
    }
    void cleanup() { FHarness.reset(); }

    // No input is typed here. Fields whose startup text is empty are listed with an empty value.
    void startsWithTheKnownAnswerInputs() {
        const QMap<QString, QString> Expected = FieldTexts(
            {"edtAESKeyHex=" + Zeros64, "edtAESIVHex=" + Zeros24, "edtAESAADHex=",
             "edtAESPlaintextHex=" + Zeros32, "edtAESCiphertextHex=" + ZeroVectorCiphertext,
             "edtAESTagHex=" + ZeroVectorTag, "edtHashInputHex=str:abc",
             "edtHashOutputHex=", "edlURNQAjfFfo=0J7T8U4X3R1A8Y6H0M8S8G8U7Y3B0C6Y6H0R6F1L",
             "edtHMACDataHex=str:Hi There", "edtHMACOutputHex=", "edtHKDFDEKHex=" + CountingKey,
             "edtHKDFIVHex=" + CountingIV, "edtHKDFIndex=3",
             "edtHKDFOutputHex=", "edtSegmentIVOutputHex=", "edtWrapKEKHex=" + CountingKey,
             "edtWrapDEKHex=" + Rfc3394KeyData, "edtWrappedKeyHex=" + Rfc3394Wrapped});
        // Catches an expectation list that has gained or lost an entry compared with
        // WorkbenchFields. The loop alone would compare a missing name against an empty string.
        QCOMPARE(Expected.keys().size(), WorkbenchFields.size());
        for (const QString& Field : WorkbenchFields)
            QCOMPARE(Text(Field), Expected.value(Field));
    }

    // Outputs lists only the fields the row checks; other fields are not compared. Log must match
    // the whole unstamped log, line for line.
    void operationsGiveThePublishedValues_data() {
        QTest::addColumn<QString>("Button");
        QTest::addColumn<QStringList>("Inputs");  // field=text typed before the click
        QTest::addColumn<QStringList>("Outputs"); // field=text expected after it
        QTest::addColumn<QStringList>("Log");     // without time stamps

        QTest::newRow("GCM encrypt, zero vector")
            << "btnAESGCMEncrypt" << QStringList{"edtAESCiphertextHex=", "edtAESTagHex="}
            << QStringList{"edtAESCiphertextHex=" + ZeroVectorCiphertext,
                           "edtAESTagHex=" + ZeroVectorTag}
            << QStringList{"AES-GCM encrypt input key=" + Zeros64,
                           "AES-GCM encrypt input iv=" + Zeros24,
                           "AES-GCM encrypt input aad=(empty)",
                           "AES-GCM encrypt input plaintext=" + Zeros32,
                           "AES-GCM encrypt result ciphertext=" + ZeroVectorCiphertext,
                           "AES-GCM encrypt result tag=" + ZeroVectorTag};
        // Spaces and a tab in the AAD field count as empty: the log shows "(empty)" and the tag
        // equals the zero-vector tag.
        QTest::newRow("GCM encrypt, blank AAD counts as empty")
            << "btnAESGCMEncrypt" << QStringList{"edtAESAADHex= \t ", "edtAESTagHex="}
            << QStringList{"edtAESTagHex=" + ZeroVectorTag}
            << QStringList{"AES-GCM encrypt input key=" + Zeros64,
                           "AES-GCM encrypt input iv=" + Zeros24,
                           "AES-GCM encrypt input aad=(empty)",
                           "AES-GCM encrypt input plaintext=" + Zeros32,
                           "AES-GCM encrypt result ciphertext=" + ZeroVectorCiphertext,
                           "AES-GCM encrypt result tag=" + ZeroVectorTag};
        QTest::newRow("GCM encrypt, test case 16 in lower case")
            << "btnAESGCMEncrypt"
            << QStringList{"edtAESKeyHex=" + Gcm16Key, "edtAESIVHex=" + Gcm16IV,
                           "edtAESAADHex=" + Gcm16AAD, "edtAESPlaintextHex=" + Gcm16Plain}
            << QStringList{"edtAESCiphertextHex=" + Gcm16Cipher, "edtAESTagHex=" + Gcm16Tag}
            << QStringList{"AES-GCM encrypt input key=" + Gcm16Key,
                           "AES-GCM encrypt input iv=" + Gcm16IV,
                           "AES-GCM encrypt input aad=" + Gcm16AAD,
                           "AES-GCM encrypt input plaintext=" + Gcm16Plain,
                           "AES-GCM encrypt result ciphertext=" + Gcm16Cipher,
                           "AES-GCM encrypt result tag=" + Gcm16Tag};
        // The previous text-form plaintext is replaced by the hex result, so decrypt writes hex
        // whatever form the field held.
        QTest::newRow("GCM decrypt, zero vector replaces a text plaintext")
            << "btnAESGCMDecrypt" << QStringList{"edtAESPlaintextHex=str:old"}
            << QStringList{"edtAESPlaintextHex=" + Zeros32}
            << QStringList{"AES-GCM decrypt input key=" + Zeros64,
                           "AES-GCM decrypt input iv=" + Zeros24,
                           "AES-GCM decrypt input aad=(empty)",
                           "AES-GCM decrypt input ciphertext=" + ZeroVectorCiphertext,
                           "AES-GCM decrypt input tag=" + ZeroVectorTag,
                           "AES-GCM decrypt result plaintext=" + Zeros32};
        // The tag is typed in lower case and echoed that way in the log, but the recovered
        // plaintext is written in upper case.
        QTest::newRow("GCM decrypt, test case 16")
            << "btnAESGCMDecrypt" << QStringList{"edtAESKeyHex=" + Gcm16Key,
                                                 "edtAESIVHex=" + Gcm16IV,
                                                 "edtAESAADHex=" + Gcm16AAD,
                                                 "edtAESCiphertextHex=" + Gcm16Cipher,
                                                 "edtAESTagHex=" + Gcm16Tag.toLower(),
                                                 "edtAESPlaintextHex="}
            << QStringList{"edtAESPlaintextHex=" + Gcm16Plain.toUpper()}
            << QStringList{"AES-GCM decrypt input key=" + Gcm16Key,
                           "AES-GCM decrypt input iv=" + Gcm16IV,
                           "AES-GCM decrypt input aad=" + Gcm16AAD,
                           "AES-GCM decrypt input ciphertext=" + Gcm16Cipher,
                           "AES-GCM decrypt input tag=" + Gcm16Tag.toLower(),
                           "AES-GCM decrypt result plaintext=" + Gcm16Plain.toUpper()};

        // Hex-or-text reading: prefixes in any case, trimmed ends, text kept after the prefix.
        const std::pair<const char*, QString> HashInputs[] = {{"str:abc", AbcDigest},
                                                              {"STR:abc", AbcDigest},
                                                              {"  text:abc  ", AbcDigest},
                                                              {"616263", AbcDigest},
                                                              {"", EmptyDigest},
                                                              {"str:", EmptyDigest},
                                                              {"str: abc", QtDigest(" abc")},
                                                              {"str:\u00e9", QtDigest("\xC3\xA9")},
                                                              {"c3A9", QtDigest("\xC3\xA9")}};
        for (const auto& [Input, Digest] : HashInputs)
            QTest::addRow("SHA-256 of \"%s\"", Input)
                << "btnHashCalc" << QStringList{"edtHashInputHex=" + QString::fromUtf8(Input)}
                << QStringList{"edtHashOutputHex=" + Digest}
                << QStringList{"SHA-256 input=" + QString::fromUtf8(Input),
                               "SHA-256 output=" + Digest};

        // Hmac1 comes from the startup key and data, so the first HMAC row types nothing.
        const QString Hmac1 = "B0344C61D8DB38535CA8AFCEAF0BF12B881DC200C9833DA726E9376C2E32CFF7";
        const QString Hmac2 = "5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843";
        QTest::newRow("HMAC, RFC 4231 case 1")
            << "btnHMACCalc" << QStringList{} << QStringList{"edtHMACOutputHex=" + Hmac1}
            << QStringList{"HMAC-SHA256 key=0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B",
                           "HMAC-SHA256 data=str:Hi There", "HMAC-SHA256 output=" + Hmac1};
        // The "text:" prefix is read like "str:", and the text after it keeps its spaces and
        // punctuation.
        QTest::newRow("HMAC, RFC 4231 case 2")
            << "btnHMACCalc"
            << QStringList{"edtHMACKeyHex=4a656665",
                           "edtHMACDataHex=text:what do ya want for nothing?"}
            << QStringList{"edtHMACOutputHex=" + Hmac2}
            << QStringList{"HMAC-SHA256 key=4a656665",
                           "HMAC-SHA256 data=text:what do ya want for nothing?",
                           "HMAC-SHA256 output=" + Hmac2};

        // Index -2 gives the key of the HS256 manifest protection.
        const QString SegmentKeyMinus2 =
            "17FE1DB5C8C84266781EE4883189410DEC816EEC5E5A999C85FBF223680562A6";
        // " +3 " must read as 3, so the index is trimmed and may carry a plus sign, while the log
        // echoes the raw text. Negative indexes are accepted.
        const std::pair<const char*, QString> KeyIndexes[] = {
            {"3", SegmentKey3}, {" +3 ", SegmentKey3}, {"-2", SegmentKeyMinus2}};
        // Each row also expects edtSegmentIVOutputHex to stay empty, showing that the segment-key
        // button fills only its own output.
        for (const auto& [Index, Key] : KeyIndexes)
            QTest::addRow("segment key, index \"%s\"", Index)
                << "btnHKDFCalc" << QStringList{"edtHKDFIndex=" + QString::fromLatin1(Index)}
                << QStringList{"edtHKDFOutputHex=" + Key, "edtSegmentIVOutputHex="}
                << QStringList{"HKDF segment key DEK=" + CountingKey,
                               "HKDF segment key baseIV=" + CountingIV,
                               "HKDF segment key index=" + QString::fromLatin1(Index),
                               "HKDF segment key output=" + Key};
        // The DEK field holds text that is not hex, yet the IV is computed. The segment IV reads
        // only the base IV and the index.
        QTest::newRow("segment IV, index 3, DEK not read")
            << "btnSegmentIVCalc" << QStringList{"edtHKDFDEKHex=not hex"}
            << QStringList{"edtSegmentIVOutputHex=" + SegmentIV3, "edtHKDFOutputHex="}
            << QStringList{"Segment IV baseIV=" + CountingIV, "Segment IV index=3",
                           "Segment IV output=" + SegmentIV3};
        QTest::newRow("segment IV, index -2")
            << "btnSegmentIVCalc" << QStringList{"edtHKDFIndex=-2"}
            << QStringList{"edtSegmentIVOutputHex=E08E4B276499F9DE83800428"}
            << QStringList{"Segment IV baseIV=" + CountingIV, "Segment IV index=-2",
                           "Segment IV output=E08E4B276499F9DE83800428"};

        // The output field is cleared first, so the expected value proves the click wrote it
        // rather than leaving the startup text.
        QTest::newRow("key wrap, RFC 3394 4.3")
            << "btnKeyWrap" << QStringList{"edtWrappedKeyHex="}
            << QStringList{"edtWrappedKeyHex=" + Rfc3394Wrapped}
            << QStringList{"AES key wrap KEK=" + CountingKey, "AES key wrap DEK=" + Rfc3394KeyData,
                           "AES key wrap output=" + Rfc3394Wrapped};
        // 32 bytes of key data (64 hex digits) wrap into 40 bytes (80 hex digits). The lower-case
        // input is echoed unchanged in the log.
        const QString KeyData256 = Rfc3394KeyData + "000102030405060708090A0B0C0D0E0F";
        const QString Wrapped256 =
            "28C9F404C4B810F4CBCCB35CFB87F8263F5786E2D80ED326CBC7F0E71A99F43BFB988B9B7A02DD21";
        QTest::newRow("key wrap, RFC 3394 4.6")
            << "btnKeyWrap" << QStringList{"edtWrapDEKHex=" + KeyData256.toLower()}
            << QStringList{"edtWrappedKeyHex=" + Wrapped256}
            << QStringList{"AES key wrap KEK=" + CountingKey,
                           "AES key wrap DEK=" + KeyData256.toLower(),
                           "AES key wrap output=" + Wrapped256};
        // The DEK field is cleared first, so the startup key data has to be recovered from the
        // startup wrapped key.
        QTest::newRow("key unwrap, RFC 3394 4.3")
            << "btnKeyUnwrap" << QStringList{"edtWrapDEKHex="}
            << QStringList{"edtWrapDEKHex=" + Rfc3394KeyData}
            << QStringList{"AES key unwrap KEK=" + CountingKey,
                           "AES key unwrap wrapped=" + Rfc3394Wrapped,
                           "AES key unwrap output DEK=" + Rfc3394KeyData};
        // 24 bytes of key data (48 hex digits) unwrap from 32 bytes (64 hex digits).
        const QString KeyData192 = Rfc3394KeyData + "0001020304050607";
        const QString Wrapped192 =
            "A8F9BC1612C68B3FF6E6F4FBE30E71E4769C8B80A32CB8958CD5D17D6B254DA1";
        QTest::newRow("key unwrap, RFC 3394 4.5")
            << "btnKeyUnwrap" << QStringList{"edtWrappedKeyHex=" + Wrapped192}
            << QStringList{"edtWrapDEKHex=" + KeyData192}
            << QStringList{"AES key unwrap KEK=" + CountingKey,
                           "AES key unwrap wrapped=" + Wrapped192,
                           "AES key unwrap output DEK=" + KeyData192};
    }

    // Types the row's inputs, clicks once, compares only the listed outputs, requires the exact
    // log, and checks that a success shows no message box.
    void operationsGiveThePublishedValues() {
        QFETCH(QString, Button);
        QFETCH(QStringList, Inputs);
        QFETCH(QStringList, Outputs);
        QFETCH(QStringList, Log);
        Type(Inputs);
        Click(Button);
        const QMap<QString, QString> Expected = FieldTexts(Outputs);
        for (auto It = Expected.cbegin(); It != Expected.cend(); ++It)
            QCOMPARE(Text(It.key()), It.value());
        QCOMPARE(UnstampedLog(), Log);
        QVERIFY(FHarness->Services.Messages.empty());
    }

    // Each Failure text must appear both as the only log line and as the only error box.
    void failuresAreLoggedAndShownAndChangeNoField_data() {
        QTest::addColumn<QString>("Button");
        QTest::addColumn<QStringList>("Inputs");
        QTest::addColumn<QString>("Failure");

        QTest::newRow("odd key")
            << "btnAESGCMEncrypt" << QStringList{"edtAESKeyHex=" + Zeros64.left(63)}
            << "AES-GCM encrypt failed: Hex string must contain an even number "
               "of characters.";
        QTest::newRow("space inside the key")
            << "btnAESGCMEncrypt" << QStringList{"edtAESKeyHex=" + Zeros64 + " 0"}
            << "AES-GCM encrypt failed: '$ 0' is not a valid integer value";
        // 62 digits parse into 31 bytes, so this failure comes from the cipher's length check,
        // with its generic message.
        QTest::newRow("31-byte key")
            << "btnAESGCMEncrypt" << QStringList{"edtAESKeyHex=" + Zeros64.left(62)}
            << "AES-GCM encrypt failed: AES-GCM encryption failed. Check key length, IV length, "
               "and hex input.";
        // The key and IV are valid, so the failure comes from a later field.
        QTest::newRow("odd plaintext after valid fields")
            << "btnAESGCMEncrypt" << QStringList{"edtAESPlaintextHex=000"}
            << "AES-GCM encrypt failed: Hex string must contain an even number of characters.";
        // Only the last tag digit changes (9→8). The plaintext field holds non-hex text that must
        // survive the failed decrypt untouched.
        QTest::newRow("changed tag")
            << "btnAESGCMDecrypt"
            << QStringList{"edtAESTagHex=D0D1C8A799996BF0265B98B5D48AB918",
                           "edtAESPlaintextHex=kept"}
            << "AES-GCM decrypt failed: AES-GCM authentication failed or input is invalid.";
        // Authentication fails because the AAD differs from the one used for the startup tag.
        QTest::newRow("changed AAD")
            << "btnAESGCMDecrypt" << QStringList{"edtAESAADHex=str:header"}
            << "AES-GCM decrypt failed: AES-GCM authentication failed or input is invalid.";
        QTest::newRow("bad IV digit")
            << "btnAESGCMDecrypt" << QStringList{"edtAESIVHex=" + Zeros24.left(22) + "0G"}
            << "AES-GCM decrypt failed: '$0G' is not a valid integer value";
        QTest::newRow("odd hash input") << "btnHashCalc" << QStringList{"edtHashInputHex=ABC"}
                                        << "SHA-256 failed: Hex string must contain an even "
                                           "number of characters.";
        QTest::newRow("non-ASCII character in hex")
            << "btnHashCalc" << QStringList{"edtHashInputHex=\u00e90"}
            << "SHA-256 failed: '$\u00e90' is not a valid integer value";
        // This HMAC key field is hex-only: "str:" is not taken as a prefix, and "st" is the first
        // pair that fails.
        QTest::newRow("text prefix in a hex-only field")
            << "btnHMACCalc" << QStringList{"edtHMACKeyHex=str:abcd"}
            << "HMAC-SHA256 failed: '$st' is not a valid integer value";
        QTest::newRow("index of letters") << "btnHKDFCalc" << QStringList{"edtHKDFIndex=abc"}
                                          << "HKDF segment key failed: 'abc' is not a valid "
                                             "integer value";
        // The message quotes '' and not the spaces, so the index is trimmed before it is parsed.
        QTest::newRow("blank index") << "btnHKDFCalc" << QStringList{"edtHKDFIndex=  "}
                                     << "HKDF segment key failed: '' is not a valid integer value";
        // 2147483648 is 2^31, one more than the largest signed 32-bit value. The leading space is
        // trimmed away in the quoted text.
        QTest::newRow("index beyond 32 bits")
            << "btnSegmentIVCalc" << QStringList{"edtHKDFIndex= 2147483648"}
            << "Segment IV failed: '2147483648' is not a valid integer value";
        QTest::newRow("odd base IV for the segment IV")
            << "btnSegmentIVCalc" << QStringList{"edtHKDFIVHex=0"}
            << "Segment IV failed: Hex string must contain an even number of characters.";
        // 16 hex digits give 8 bytes of key data, which this row expects the wrap to refuse.
        QTest::newRow("8-byte key data")
            << "btnKeyWrap" << QStringList{"edtWrapDEKHex=0011223344556677"}
            << "AES key wrap failed: AES key wrap failed. Check KEK length and DEK length.";
        // CountingKey.left(32) is a 16-byte KEK, which this row expects the wrap to refuse with
        // the same generic message.
        QTest::newRow("16-byte KEK")
            << "btnKeyWrap" << QStringList{"edtWrapKEKHex=" + CountingKey.left(32)}
            << "AES key wrap failed: AES key wrap failed. Check KEK length and DEK length.";
        // The last digit of the wrapped key changes (7→8), so the unwrap check must fail.
        QTest::newRow("changed wrapped key")
            << "btnKeyUnwrap" << QStringList{"edtWrappedKeyHex=" + Rfc3394Wrapped.left(47) + "8"}
            << "AES key unwrap failed: AES key unwrap failed. Check KEK and wrapped key.";
        QTest::newRow("odd KEK for unwrap")
            << "btnKeyUnwrap" << QStringList{"edtWrapKEKHex=0"}
            << "AES key unwrap failed: Hex string must contain an even number of characters.";
    }

    // The snapshot is taken after typing, so it compares all 19 fields as they were just before
    // the click.
    void failuresAreLoggedAndShownAndChangeNoField() {
        QFETCH(QString, Button);
        QFETCH(QStringList, Inputs);
        QFETCH(QString, Failure);
        // Outputs whose startup text is empty would not show being cleared, while "before" makes
        // any write, clearing included, visible.
        Type(Inputs);
        // Sentinels in the outputs show that nothing was written.
        Type({"edtHashOutputHex=before", "edtHMACOutputHex=before", "edtHKDFOutputHex=before",
              "edtSegmentIVOutputHex=before"});
        const QMap<QString, QString> Before = AllFieldTexts();
        Click(Button);
        QCOMPARE(AllFieldTexts(), Before);
        QCOMPARE(UnstampedLog(), QStringList{Failure});
        // Exactly one error box, carrying the same text as the log line.
        QCOMPARE(FHarness->Services.Messages, (std::vector<TShownMessage>{{"error", Failure}}));
    }

    // The first click fails on 1-byte key data and the second succeeds. That gives one failure
    // line plus the three lines of a successful wrap, 4 in all, and only the failure shows a box.
    void windowStaysUsableAfterAFailure() {
        Type({"edtWrapDEKHex=00"});
        Click("btnKeyWrap");
        Type({"edtWrapDEKHex=" + Rfc3394KeyData, "edtWrappedKeyHex="});
        Click("btnKeyWrap");
        QCOMPARE(Text("edtWrappedKeyHex"), Rfc3394Wrapped);
        QCOMPARE(UnstampedLog().size(), 4);
        QCOMPARE(FHarness->Services.Messages.size(), std::size_t(1));
    }

private:
    // Fields and buttons are looked up by object name through the harness on every call, never
    // cached.
    QLineEdit* Field(const QString& AName) const { return FHarness->Find<QLineEdit>(AName); }
    QString Text(const QString& AName) const { return Field(AName)->text(); }

    // setText changes the text the way a program does, so the buttons' handlers read it as they
    // would read user input.
    void Type(const QStringList& APairs) {
        const QMap<QString, QString> Texts = FieldTexts(APairs);
        for (auto It = Texts.cbegin(); It != Texts.cend(); ++It)
            Field(It.key())->setText(It.value());
    }

    // QAbstractButton::click emits clicked before it returns, so the tests read fields and the log
    // right after it.
    void Click(const QString& AButton) { FHarness->Find<QPushButton>(AButton)->click(); }

    // Keyed by field name, so two snapshots compare field by field with QCOMPARE.
    QMap<QString, QString> AllFieldTexts() const {
        QMap<QString, QString> Result;
        for (const QString& Name : WorkbenchFields)
            Result.insert(Name, Text(Name));
        return Result;
    }

    // The log's lines after their "hh:mm:ss | " stamps, which every line must carry.
    QStringList UnstampedLog() const {
        QStringList Result;
        // Line is taken by value, so remove() changes only the copy, never the harness's own
        // lines.
        for (QString Line : FHarness->LogLines()) {
            if (!StampPattern.match(Line).hasMatch())
                return {"no time stamp: " + Line};
            Result << Line.remove(StampPattern);
        }
        return Result;
    }

    // Owned by the test object, and empty between cleanup and the next init.
    std::unique_ptr<TWindowHarness> FHarness;
};

VARNEL_GUI_TEST(TWorkbenchTest);
#include "WorkbenchTest.moc"
