// The control sequences that the terminal's outputs share.
#pragma once

#include <string>

namespace sixteen::terminal {

// Cursor to (row, column), both from 1.
inline void cup(std::string& out, int row, int column) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

}  // namespace sixteen::terminal
