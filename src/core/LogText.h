#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Bytes from outside (a unit's reply, a network request) as a log shows them:
// control characters and bytes outside ASCII as \xNN (\r and \n by name), never
// raw, since a raw control byte or a byte that is not UTF-8 garbles a terminal
// or a client's log and breaks an INDI client's XML; cut after `longest` bytes,
// with "..." where something was cut.
std::string EscapedForLog(std::string_view bytes, std::size_t longest);
