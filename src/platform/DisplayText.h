#pragma once

#include <string>
#include <string_view>

// A text taken from a container, made safe to show on a terminal or in the
// activity log: it stays on one line and cannot move the cursor, change
// colours, set a window title or reorder what follows. Line feed, carriage
// return and tab become \n, \r and \t; other C0 controls, DEL and bytes that
// are not well-formed UTF-8 become \xHH; C1 controls, the Unicode line and
// paragraph separators and the bidirectional formatting characters become
// \uHHHH. Everything else, including a backslash, is kept as it is.
std::string EscapeControlCharacters(std::string_view AText);
