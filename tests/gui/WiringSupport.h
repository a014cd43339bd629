#pragma once

// Identities, containers and window probes shared by the GUI tests of the
// Encrypt and Decrypt tabs and the recipient list.

#include "TWindowHarness.h"
#include "container/manifest/TVarnelManifest.h"
#include "support/TestPki.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

class QListWidget;

// A self-signed P-256 identity (its own key per slot) that passes the local
// trust checks for every role.
TTestIdentity NewIdentity(const std::string& ACommonName, int ASlot,
                          const TTestCertOptions& AOptions = {});
QString KidOf(const TTestIdentity& AIdentity);
QString LabelOf(const TTestIdentity& AIdentity);
QString DisplayNameOf(const TTestIdentity& AIdentity);

// "<name>.crt" and "<name>.pem" (certificate and key, the key encrypted
// when APassword is given) inside AFolder; the path of the ".pem".
QString WriteIdentity(const TTestIdentity& AIdentity, const QString& AFolder,
                      const std::string& AName,
                      const std::optional<std::string>& APassword = std::nullopt);
// "<name>.key" (the key as PEM, encrypted when APassword is given) with its
// paired certificate "<name>.crt" inside AFolder; the path of the ".key".
QString WriteKeyAndCertificate(const TTestIdentity& AIdentity, const QString& AFolder,
                               const std::string& AName,
                               const std::optional<std::string>& APassword = std::nullopt);
// Just the certificate as PEM.
QString WriteCertificate(const TTestIdentity& AIdentity, const QString& APath);
QString WriteText(const QString& APath, const std::string& AText);
std::string ReadText(const QString& APath);

// A container made by the core for a plaintext file, with password access
// when APassword is not empty and certificate access for each recipient;
// signed by ASender when one is given.
void MakeContainer(const QString& AContainer, const QString& APlaintext,
                   const std::string& APassword,
                   const std::vector<const TTestIdentity*>& ARecipients,
                   const TTestIdentity* ASender = nullptr);

TVarnelManifest ManifestOf(const QString& AContainer);

// Rewrites the manifest of a container: every AFrom (unless empty) becomes
// ATo, and the manifest entry may be renamed. The root protection is not renewed.
void EditManifest(const QString& AContainer, const std::string& AFrom, const std::string& ATo,
                  const std::string& AEntryName = "0.manifest.json");

// The message with which the certificate loader refuses a file.
QString LoaderFailure(const QString& AFile, const std::string& APassword);

// The log lines without their "hh:mm:ss | " stamp.
QStringList LogTexts(const TWindowHarness& AHarness);
QStringList ItemTexts(const QListWidget* AList);
QStringList CheckedTexts(const QListWidget* AList);
