#pragma once

#include <string>

// Text as it may go to a terminal: control characters and DEL are shown as
// \xHH, so that a file name cannot move the cursor, clear the screen or
// fake another line.
std::string Printable(const std::string& text);
