#pragma once

#include <QStringList>

// Turns a dialog filter "Description|pattern;pattern|..." into Qt's name
// filters, one "Description (pattern pattern)" per pair. "*.*" becomes "*":
// here it must match names without a dot too, as it does for the user.
QStringList ToQtNameFilters(const QString& AFilter);
