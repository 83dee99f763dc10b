/*
 * Hands the command line to headless_tool and returns its exit status.
 */
#include "tool.hpp"

int main(int argc, char** argv) { return sixteen::headless_tool(argc, argv); }
