// The one routine of the stand-in build.
#pragma once

namespace sixteen {
class Session;
}

namespace sixteen::programs {

void slider(Session& s);

}  // namespace sixteen::programs
