// What a program includes: the session and its services, the Real type, and cp866() and
// to_cp866() for its texts written in UTF-8.
#pragma once

#include "console/cp866.hpp"
#include "real.hpp"
#include "session.hpp"
