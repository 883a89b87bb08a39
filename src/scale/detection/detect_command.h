#pragma once
// The command line's scale detection, for remote support and scripts:
//
//   QuembaBalanca --detectar PORTA
//
// Prints what it found as the settings file's own Key=value lines on standard
// output and returns 0; returns 1 with a Portuguese line on standard error when
// no scale answers (or the port cannot be opened), 2 when the port is missing
// or its name holds a control character (a newline would add a line to the
// block a technician pastes),
// and 3 when the models that read the reply read different weights: the lines
// of the first are printed, and standard error lists each weight with the
// models that read it, for the technician to compare with the display.
// Reads and writes no settings file, opens no window, and ends no running copy
// of the program: the start-up hands it the arguments before anything else.
//
// The first argument of the program is otherwise the URL-scheme payload
// ("quembaBalanca:" and Base64). An argument starting with "--" is never such a
// payload: "-" is not in the Base64 alphabet (RFC 4648) and the prefix starts
// with a letter; so "--detectar" as the first argument is the command, and
// anything else goes on to the normal start.
#include <iosfwd>
#include <string>
#include <vector>

#include "scale/detection/scale_detector.h"

namespace qb::scale::detection {

inline constexpr const char* kDetectOption = "--detectar";

// args: the program's arguments without the program name.
bool IsDetectCommand(const std::vector<std::string>& args);
int RunDetectCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const DetectionOptions& options = {});

}  // namespace qb::scale::detection
