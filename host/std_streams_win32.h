// std_streams_win32.h - the host's standard input and output as byte streams
// for the protocol, in binary, through ReadFile and WriteFile.
#pragma once

#include "host/protocol.h"

// Takes the process's standard output for the protocol alone: from here on
// the C runtime's stdout and the standard output handle lead to standard
// error, so nothing a module or library prints can break a frame.
ByteWriter TakeProtocolOutput();

ByteReader ProtocolInput();
