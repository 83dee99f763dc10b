"""The numbers the tests share with the C++ (the tick rate, the ticks of a day, the speaker's
tone), as the build wrote them beside the executables: constants.json."""

import json
import os


def load(bin_directory):
    with open(os.path.join(bin_directory, "constants.json"), encoding="utf-8") as file:
        return json.load(file)
