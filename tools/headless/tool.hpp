// The headless tool, apart from its main so that a test can run it with an allocator that fails.
#pragma once

namespace sixteen {

// Runs the tool on its command line; returns its exit status.
int headless_tool(int argc, char** argv);

}  // namespace sixteen
