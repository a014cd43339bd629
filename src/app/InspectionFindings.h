#pragma once

#include <QString>

// What the inspection of a chosen container found out about its access
// entries; decides which access method and key the Decrypt tab preselects.
struct TInspectionFindings {
    bool PasswordAccess = false;
    bool CertificateAccess = false;
    bool SenderMatch = false; // the loaded sender identity is a recipient
    bool LocalMatch = false;  // a key in "Certificates" fits a recipient
    QString LocalMatchKid;    // the first such recipient's kid ...
    QString LocalMatchPath;   // ... and its key file
};
