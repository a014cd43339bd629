#pragma once

#include <QFont>

// The window's fonts. "Segoe UI" and "Consolas" are asked for first; where
// they are missing the system's sans-serif and monospace fonts stand in.
QFont InterfaceFont(int APixelSize);
QFont MonospaceFont(int APixelSize);
