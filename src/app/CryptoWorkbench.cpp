// The crypto workbench of the Test & Debug tab: each button reads its fields,
// runs one building block of the container format and shows the result in
// upper-case hexadecimal, with its inputs and result in the activity log.
#include "app/TFormVarnelGenerator.h"
#include "app/WorkbenchFields.h"

#include "container/payload/TPayloadProcessor.h"
#include "crypto/Symmetric.h"
#include "crypto/TTDFCryptoEngine.h"

#include <QLineEdit>

#include <exception>

// Runs AAction and logs each line it returns. If AAction throws a std::exception, its message,
// prefixed with AFailurePrefix, goes both to the log and to an error box. A failing action logs
// none of its lines, because the list only exists once the action has finished.
void TFormVarnelGenerator::RunWorkbenchAction(const QString& AFailurePrefix,
                                              const std::function<QStringList()>& AAction) {
    QString Failure;
    try {
        for (const QString& Line : AAction())
            LogMessage(Line);
        return;
    } catch (const std::exception& E) {
        Failure = AFailurePrefix + QString::fromUtf8(E.what());
    }
    // The error is logged and shown after the catch block has ended, so the dialog does not run
    // while the exception is still being handled.
    LogMessage(Failure);
    FServices.ShowError(Failure);
}

void TFormVarnelGenerator::btnAESGCMEncryptClick() {
    // Every field is read before any is written. A bad entry or a failed encryption therefore
    // leaves the ciphertext and tag fields as they were.
    RunWorkbenchAction(QStringLiteral("AES-GCM encrypt failed: "), [this] {
        const TBytes Key = ReadHexField(edtAESKeyHex);
        const TBytes IV = ReadHexField(edtAESIVHex);
        const TBytes AAD = ReadHexOrTextField(edtAESAADHex);
        const TBytes Plaintext = ReadHexOrTextField(edtAESPlaintextHex);
        TBytes Ciphertext, Tag;
        RequireSuccess(AES256GCMEncrypt(Plaintext, Key, IV, AAD, Ciphertext, Tag),
                       "AES-GCM encryption failed. Check key length, IV length, and hex input.");
        WriteHexField(edtAESCiphertextHex, Ciphertext);
        WriteHexField(edtAESTagHex, Tag);
        // The log lines are built from the fields after they were written, so they show the text
        // exactly as WriteHexField put it there.
        return QStringList{"AES-GCM encrypt input key=" + edtAESKeyHex->text(),
                           "AES-GCM encrypt input iv=" + edtAESIVHex->text(),
                           "AES-GCM encrypt input aad=" + TextOrEmptyMark(edtAESAADHex),
                           "AES-GCM encrypt input plaintext=" + edtAESPlaintextHex->text(),
                           "AES-GCM encrypt result ciphertext=" + edtAESCiphertextHex->text(),
                           "AES-GCM encrypt result tag=" + edtAESTagHex->text()};
    });
}

// Shares the key, IV, AAD, ciphertext and tag fields with the encrypt button, so an encryption can
// be decrypted straight back. The result replaces the plaintext field.
void TFormVarnelGenerator::btnAESGCMDecryptClick() {
    RunWorkbenchAction(QStringLiteral("AES-GCM decrypt failed: "), [this] {
        const TBytes Key = ReadHexField(edtAESKeyHex);
        const TBytes IV = ReadHexField(edtAESIVHex);
        const TBytes AAD = ReadHexOrTextField(edtAESAADHex);
        const TBytes Ciphertext = ReadHexField(edtAESCiphertextHex);
        const TBytes Tag = ReadHexField(edtAESTagHex);
        TBytes Plaintext;
        RequireSuccess(AES256GCMDecrypt(Ciphertext, Key, IV, AAD, Tag, Plaintext),
                       "AES-GCM authentication failed or input is invalid.");
        // Reached only after RequireSuccess has returned, so a failed tag check never overwrites
        // the plaintext field.
        WriteHexField(edtAESPlaintextHex, Plaintext);
        return QStringList{"AES-GCM decrypt input key=" + edtAESKeyHex->text(),
                           "AES-GCM decrypt input iv=" + edtAESIVHex->text(),
                           "AES-GCM decrypt input aad=" + TextOrEmptyMark(edtAESAADHex),
                           "AES-GCM decrypt input ciphertext=" + edtAESCiphertextHex->text(),
                           "AES-GCM decrypt input tag=" + edtAESTagHex->text(),
                           "AES-GCM decrypt result plaintext=" + edtAESPlaintextHex->text()};
    });
}

void TFormVarnelGenerator::btnHashCalcClick() {
    RunWorkbenchAction(QStringLiteral("SHA-256 failed: "), [this] {
        const TBytes Data = ReadHexOrTextField(edtHashInputHex);
        // An empty input hands over no data at all and a count of 0.
        WriteHexField(edtHashOutputHex,
                      TPayloadProcessor::CalculateSHA256(Data.empty() ? nullptr : Data.data(),
                                                         static_cast<std::int64_t>(Data.size())));
        return QStringList{"SHA-256 input=" + edtHashInputHex->text(),
                           "SHA-256 output=" + edtHashOutputHex->text()};
    });
}

// There is no RequireSuccess step here: HMAC_SHA256 returns the tag directly, and a failure can
// only reach RunWorkbenchAction as an exception.
void TFormVarnelGenerator::btnHMACCalcClick() {
    RunWorkbenchAction(QStringLiteral("HMAC-SHA256 failed: "), [this] {
        const TBytes Key = ReadHexField(edtHMACKeyHex);
        const TBytes Data = ReadHexOrTextField(edtHMACDataHex);
        WriteHexField(edtHMACOutputHex, TTDFCryptoEngine::HMAC_SHA256(Key, Data));
        return QStringList{"HMAC-SHA256 key=" + edtHMACKeyHex->text(),
                           "HMAC-SHA256 data=" + edtHMACDataHex->text(),
                           "HMAC-SHA256 output=" + edtHMACOutputHex->text()};
    });
}

void TFormVarnelGenerator::btnHKDFCalcClick() {
    RunWorkbenchAction(QStringLiteral("HKDF segment key failed: "), [this] {
        const TBytes DEK = ReadHexField(edtHKDFDEKHex);
        const TBytes BaseIV = ReadHexField(edtHKDFIVHex);
        // The DEK, base IV and segment index together select the key of one segment. The index is
        // taken as a signed 32-bit number by ReadIndexField.
        const std::int32_t Index = ReadIndexField(edtHKDFIndex);
        WriteHexField(edtHKDFOutputHex, TTDFCryptoEngine::DeriveSegmentKey(DEK, BaseIV, Index));
        return QStringList{"HKDF segment key DEK=" + edtHKDFDEKHex->text(),
                           "HKDF segment key baseIV=" + edtHKDFIVHex->text(),
                           "HKDF segment key index=" + edtHKDFIndex->text(),
                           "HKDF segment key output=" + edtHKDFOutputHex->text()};
    });
}

// Reads the same base IV and index fields as the HKDF button, so the key and IV shown belong to
// the same segment. Only its own output field is written.
void TFormVarnelGenerator::btnSegmentIVCalcClick() {
    RunWorkbenchAction(QStringLiteral("Segment IV failed: "), [this] {
        const TBytes BaseIV = ReadHexField(edtHKDFIVHex);
        const std::int32_t Index = ReadIndexField(edtHKDFIndex);
        WriteHexField(edtSegmentIVOutputHex, TPayloadProcessor::DeriveSegmentIV(BaseIV, Index));
        return QStringList{"Segment IV baseIV=" + edtHKDFIVHex->text(),
                           "Segment IV index=" + edtHKDFIndex->text(),
                           "Segment IV output=" + edtSegmentIVOutputHex->text()};
    });
}

// Wrap and unwrap share the KEK, DEK and wrapped-key fields in opposite directions: wrapping reads
// the DEK and writes the wrapped key, and unwrapping does the reverse.
void TFormVarnelGenerator::btnKeyWrapClick() {
    RunWorkbenchAction(QStringLiteral("AES key wrap failed: "), [this] {
        const TBytes KEK = ReadHexField(edtWrapKEKHex);
        const TBytes KeyData = ReadHexField(edtWrapDEKHex);
        TBytes Wrapped;
        RequireSuccess(AES256KeyWrap(KeyData, KEK, Wrapped),
                       "AES key wrap failed. Check KEK length and DEK length.");
        WriteHexField(edtWrappedKeyHex, Wrapped);
        return QStringList{"AES key wrap KEK=" + edtWrapKEKHex->text(),
                           "AES key wrap DEK=" + edtWrapDEKHex->text(),
                           "AES key wrap output=" + edtWrappedKeyHex->text()};
    });
}

void TFormVarnelGenerator::btnKeyUnwrapClick() {
    RunWorkbenchAction(QStringLiteral("AES key unwrap failed: "), [this] {
        const TBytes KEK = ReadHexField(edtWrapKEKHex);
        const TBytes Wrapped = ReadHexField(edtWrappedKeyHex);
        TBytes KeyData;
        RequireSuccess(AES256KeyUnwrap(Wrapped, KEK, KeyData),
                       "AES key unwrap failed. Check KEK and wrapped key.");
        // Written only after RequireSuccess has returned, so an unwrap that fails leaves the DEK
        // field untouched.
        WriteHexField(edtWrapDEKHex, KeyData);
        return QStringList{"AES key unwrap KEK=" + edtWrapKEKHex->text(),
                           "AES key unwrap wrapped=" + edtWrappedKeyHex->text(),
                           "AES key unwrap output DEK=" + edtWrapDEKHex->text()};
    });
}
