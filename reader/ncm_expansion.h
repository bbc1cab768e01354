// Chapter references, ranges and space-separated lists of NCM codes become one item per code.
#pragma once

#include "bounds.h"
