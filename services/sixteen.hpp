// What a program includes: the session and its services, and the Real type.
#pragma once

#include "real.hpp"
#include "session.hpp"
