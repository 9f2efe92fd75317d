// A tap refused while a library that a path needed was missing: the host learns which library
// from the program's one message.
#pragma once

namespace qv::platform {

// Where a library was missing, writes the refused tap's message with the libraries named after
// it and ends the process with the refused tap's exit code, 1; returns where none was missing,
// and the tap is refused as any other.
void endIfLibrariesMissing();

}  // namespace qv::platform
