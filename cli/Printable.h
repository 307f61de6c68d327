#pragma once

#include <string>

// Text as it may go to a terminal: control characters and DEL are shown as
// \xHH, so that a file name cannot move the cursor, clear the screen or
// fake another line.
std::string Printable(const std::string& text);

// A file name as messages show it: as it is where it is plain, else in single
// quotes as a shell would take it ('my photo.bmp', '' for an empty name), with
// control characters escaped as by Printable.
std::string Quoted(const std::string& name);
