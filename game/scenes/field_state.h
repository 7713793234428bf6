#pragma once
// A snapshot of the playfield for tests and the command line:
//   {"level": 3, "target": "RescuePets", "palette": ["GREEN", "RED", ...] (key order),
//    "cells": [{"row": 0, "col": 4, "code": 2, "color": "GREEN", "type": "Simple"}, ...] (occupied cells,
//    row by row; "code" is the catalogue code of the bubble's kind, -1 when it matches none),
//    "fieldY": 0.27 (the field container's y), "built": true, "error": "" (the level's load error)}
#include <nlohmann/json.hpp>

namespace wb {

nlohmann::json dumpFieldState();

}  // namespace wb
