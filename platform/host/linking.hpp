// Whether this process has the shared C library, which the libraries loaded at their first try
// (the window's, libchafa) need: a statically linked command runs its dynamically linked twin
// where one of them may be wanted (machine::run), and where it did not, they are refused.
#pragma once

#include <string>

namespace sixteen::host {

bool dynamically_linked();

// In a statically linked process, why a library loaded at its first try is not there: the
// twin that could load it was not run, or not found.
const std::string& why_statically_linked();
void set_why_statically_linked(std::string why);

}  // namespace sixteen::host
