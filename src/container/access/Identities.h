#pragma once

#include "crypto/TCertLoader.h"

#include <functional>
#include <string>
#include <vector>

// Loading recipients and identities for their role, with the local trust
// checks; shared by the desktop window and the command line.

// Asks for a key password: AFileName names the file, APassword comes pre-filled
// and receives the answer. Answers false when the user cancelled.
using TPasswordPrompt = std::function<bool(const std::string& AFileName, std::string& APassword)>;

// Loads a key or identity file, asking APrompt once for another password when
// the first attempt fails in any way. ARole ("Sender identity", "Decryption
// identity") starts the failure messages. AUsedPassword receives the password
// that worked. Without APrompt the first failure is final:
// "<role> load failed: <message>".
TOpenSSLCertPtr LoadIdentityWithPrompt(const std::string& AFileName, const std::string& APassword,
                                       const std::string& ARole, std::string& AUsedPassword,
                                       const TPasswordPrompt& APrompt);

// A recipient certificate file, checked for the "recipient certificate" role
// against the trust folder.
TOpenSSLCertPtr LoadRecipientCertificate(const std::string& AFileName,
                                         const std::string& ATrustFolder);

// Checks an identity for "sender identity" / "decryption identity": it must
// hold a private key and pass the local trust checks.
void CheckSenderIdentity(const TOpenSSLCert& AIdentity, const std::string& ATrustFolder);
void CheckDecryptionIdentity(const TOpenSSLCert& AIdentity, const std::string& ATrustFolder);

// The certificates that receive access: the sender first when there is one,
// then every recipient whose kid differs from the sender's.
std::vector<const TOpenSSLCert*>
GatherRecipients(const TOpenSSLCert* ASender, const std::vector<const TOpenSSLCert*>& ARecipients);
