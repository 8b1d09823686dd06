// The command line: `devprog {filename{.???}} {/P} {/O} {/D} {/M}`, parsed from the command
// tail in upper case (file names keep the case they were typed in, since the host's file names
// are case-sensitive), plus the banner and the help text, both with CR LF line ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "devprog/session.h"

namespace devprog {

// The command tail built from the arguments: the words joined by single spaces, at most 127
// characters, as the option rules expect it.
std::string CommandTail(const std::vector<std::string>& args);

// Parses the tail into the session's options and file name. False means the help text is due
// (an unknown option, a second file name, or a name of more than 60 characters).
bool ParseCommandLine(Session& session, std::string_view tail);

std::string_view BannerText();
std::string_view HelpText();

} // namespace devprog
